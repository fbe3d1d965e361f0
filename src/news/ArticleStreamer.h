#pragma once
// A self-contained picture carousel for a panel: each enabling downloads pictures 0 to
// CarouselCap from CarouselUrl and the caption file at TextUrl (line n captions picture
// n), then shows picture 0; Next and Previous step through them, wrapping at both ends.
// Clear empties it; the next enabling fills it again from the addresses it had. Picture 0
// arriving only after the captions is shown when it comes.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "platform/core/Texture.h"

namespace velmora {

class RawImage;
class Text;

class ArticleStreamer : public Component {
public:
    SceneObject* ImageHolder = nullptr;  // its raw image shows the picture, its first text the caption
    int CarouselCap = 0;                 // index of the last picture
    std::string CarouselUrl;             // picture n is CarouselUrl + n + ".jpg"
    std::string TextUrl;                 // the whole address of the caption file
    std::vector<TexturePtr> Pictures;    // in download order
    std::vector<std::string> CarouselText;

    void DownloadImages();
    void NextImage();
    void PreviousImage();
    void ClearContent();

    static void describe(TypeBuilder<ArticleStreamer>& t);

protected:
    void onEnable() override;

private:
    Sequence DownloadingImages();
    Sequence DownloadingText();
    void showPicture(int k);
    [[nodiscard]] RawImage& picture() const;
    [[nodiscard]] Text& caption() const;

    void showLatePictureZero();

    int i = 0;  // the picture on screen
    struct Source {
        int cap = 0;
        std::string carouselUrl, textUrl;
    };
    std::optional<Source> cleared_;     // what Clear emptied, for the next enabling
    bool awaitingPictureZero_ = false;  // the captions came first
};

}  // namespace velmora
