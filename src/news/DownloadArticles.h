#pragma once
// The six latest news articles: downloads article files and pictures 1 to 6 from
// TextUrl, labels the Latest News buttons with their titles and pictures, fills the news
// panel when an article button is pressed, and opens the article's link. Also answers
// the menu's network check.
//
// Article file: line 0 type, 1 title, 2 sub-heading, 3 body, 4 website, 5 unused,
// 6 app-download address; lines split at line feeds only.
//
// A download that fails is never shown as an article: its tile says it could not be
// loaded (the scene's PictureUnavailable for a picture) and it is fetched again, at once
// when the visitor asks (a press on its tile, then Try again), when the network comes
// back, else after a wait that doubles. A text past the client's limit is used up to it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "platform/core/Texture.h"

namespace velmora {

class Text;
class WebRequest;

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
    TexturePtr PictureUnavailable;  // shown for a picture that could not be loaded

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
    Sequence HealDownloads();
    void startHealing();
    [[nodiscard]] bool anythingMissing() const;
    [[nodiscard]] bool reachable() const;
    // The text to keep of a finished article request: a failed one gives none.
    [[nodiscard]] std::string arrivedText(const WebRequest& request);
    void labelButton(int k);
    void pictureButton(int k);
    [[nodiscard]] const TexturePtr& shownPicture(int k) const;
    void fillPanel(int k);
    void showNotLoaded();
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

    // Which of the first round's texts and pictures failed; they are fetched again.
    std::array<bool, kArticles> textMissing_{};
    std::array<bool, kArticles> pictureMissing_{};
    SequenceId healing_ = 0;
    bool retryNow_ = false;  // the visitor asked
    int panelShows_ = -1;    // the article in the news panel, once one was pressed
};

}  // namespace velmora
