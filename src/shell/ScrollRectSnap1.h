#pragma once
// The menu's category carousel: the snapping strip plus the selection display, in which
// the button on the marker shows its selected picture at full colour and every other
// button its normal picture under a blue tint.
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Texture.h"
#include "shell/SnappingStrip.h"

namespace velmora {

class ScrollRectSnap1 : public SnappingStrip {
public:
    // Per category button: element 0 the normal picture, element 1 the selected one.
    std::vector<TexturePtr> imgAugmentedReality;
    std::vector<TexturePtr> imgServices;
    std::vector<TexturePtr> imgAboutUs;
    std::vector<TexturePtr> imgContactUs;
    std::vector<TexturePtr> imgLatestNews;
    Color32 blueTint;  // over the buttons that are not selected

    static void describe(TypeBuilder<ScrollRectSnap1>& t);

protected:
    void afterGlideStep() override { CheckState(); }
    void released() override { CheckState(); }

private:
    // Sets all five pictures and colours for minButtonNum, every time.
    void CheckState();
};

}  // namespace velmora
