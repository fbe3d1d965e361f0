#pragma once
// The six latest news articles: downloads article files and pictures 1 to 6 from
// TextUrl, labels the Latest News buttons with their titles and pictures, fills the news
// panel when an article button is pressed, and opens the article's link. Also answers
// the menu's network check.
//
// Article file: line 0 type, 1 title, 2 sub-heading, 3 body, 4 website, 5 unused,
// 6 app-download address; lines split at line feeds only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "platform/core/Texture.h"

namespace velmora {

class Text;

class DownloadArticles : public Component {
public:
    static constexpr int kArticles = 6;

    std::vector<SceneObject*> buttonlist;  // article k shows file k + 1
    std::string TextUrl;                   // base address; file n is TextUrl + n + ".txt" / ".jpg"
    Text* Title = nullptr;
    Text* SubHeading = nullptr;
    Text* Content = nullptr;
    SceneObject* ArticleButton = nullptr;  // the news panel's link button, with a label
    SceneObject* ImageHolder = nullptr;    // carries the news panel's raw image
    SceneObject* PanelHolder_Error = nullptr;

    bool contentRetrieved = false;  // the downloads have been started
    bool noInternet = false;        // the last network check found none
    std::vector<std::string> ArticleText;
    std::vector<TexturePtr> ArticleImage;

    void Verify_GetContent();
    void GetContent();
    void Define_ButtonPress_News();
    void ArticleButtonPress();

    static void describe(TypeBuilder<DownloadArticles>& t);

protected:
    void onStart() override { GetContent(); }

private:
    Sequence DownloadText();
    Sequence DownloadImages();
    void ArticleButtonSetup();
    [[nodiscard]] const std::vector<std::string>& article(int k) const;
    [[nodiscard]] const std::string& line(int k, int number) const;
    [[nodiscard]] std::string articleUrl(int n, const char* extension) const;
    // The largest place an article picture is drawn at (the news panel's picture or a
    // button's), so the web client decodes the pictures no larger.
    [[nodiscard]] PictureSize drawnPictureSize() const;

    std::vector<std::string> Article0, Article1, Article2, Article3, Article4, Article5;
    std::array<std::vector<std::string>*, kArticles> articles_{&Article0, &Article1, &Article2,
                                                               &Article3, &Article4, &Article5};
    std::int32_t articleType = 0;
    std::int32_t articleCap = kArticles;
    std::int32_t articleID = 0;
};

}  // namespace velmora
