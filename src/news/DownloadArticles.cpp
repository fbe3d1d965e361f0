/*
 * Fetches the article texts and pictures in two separate sequences, splits each text into lines
 * and puts titles and pictures on the buttons. Both download lists grow by appending in file
 * order, so entry k comes from file k + 1. A press on an article button turns the selected
 * element's name into articleID, copies that article into the news panel and sets up the link
 * button from its type. articleID and articleType then carry the choice over to
 * ArticleButtonPress, which opens nothing while the type is still its initial 0.
 */
#include "news/DownloadArticles.h"

#include <algorithm>
#include <cmath>

#include "news/PressedButton.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/net/Reachability.h"
#include "platform/net/Web.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

// Finds a T in the holder's tree. `what` names the holder if it is missing; a missing component is
// reported by the object's path and the type's name instead.
template <class T>
T& firstBeneath(SceneObject* holder, const std::string& what) {
    SceneObject& object = need(holder, what);
    return need(object.findInTree<T>(), object.path() + " " + typeName<T>());
}

}  // namespace

void DownloadArticles::GetContent() {
    // The two sequences run side by side, so titles and pictures may reach the buttons in either
    // order, and neither may rely on the other's results.
    startSequence(DownloadText(), "DownloadText");
    startSequence(DownloadImages(), "DownloadImages");
    contentRetrieved = true;
}

void DownloadArticles::Verify_GetContent() {
    if (service<Network>().reachability() != Reachability::NotReachable) {
        log("Network Available");
        noInternet = false;
    } else {
        log("Network not Available");
        need(PanelHolder_Error, "PanelHolder_Error").setActive(true);
        noInternet = true;
    }
}

std::string DownloadArticles::articleUrl(int n, const char* extension) const {
    // The number follows the base address directly, so a base ending in "/news/" gives
    // "/news/1.txt"; a separator has to be part of TextUrl.
    return TextUrl + std::to_string(n) + extension;
}

// One file at a time, a frame between them; the labels change together once all are in.
Sequence DownloadArticles::DownloadText() {
    for (int n = 1; n <= articleCap; ++n) {
        co_await nextFrame();
        WebRequestHandle request = service<Web>().getText(articleUrl(n, ".txt"));
        co_await request;
        ArticleText.push_back(request->text());
    }
    // Runs only after the last download. articles_ points at the Article0 to Article5 fields, so
    // splitting through it fills the very fields that describe shows. The labels below read their
    // titles from these lines and so must come second.
    for (int k = 0; k < kArticles; ++k) *articles_[k] = splitLines(at(ArticleText, k, "ArticleText"));
    for (int k = 0; k < kArticles; ++k) {
        firstBeneath<Text>(at(buttonlist, k, "buttonlist"), "buttonlist entry").text = line(k, 1);
    }
}

Sequence DownloadArticles::DownloadImages() {
    for (int n = 1; n <= articleCap; ++n) {
        co_await nextFrame();
        // The size is measured anew for each picture, so a layout change during the downloads
        // counts for the pictures still to come.
        WebRequestHandle request = service<Web>().getPicture(articleUrl(n, ".jpg"), drawnPictureSize());
        co_await request;
        ArticleImage.push_back(request->picture());
    }
    for (int k = 0; k < kArticles; ++k) {
        firstBeneath<RawImage>(at(buttonlist, k, "buttonlist"), "buttonlist entry").texture =
            at(ArticleImage, k, "ArticleImage");
    }
}

// Width and height are maximised separately, so the result may match no single holder: places of
// 300 x 100 and 200 x 250 give 300 x 250. Holders without a raw image or a rect are skipped.
PictureSize DownloadArticles::drawnPictureSize() const {
    PictureSize largest;
    const auto consider = [&largest](const SceneObject* holder) {
        const RawImage* image = holder ? holder->findInTree<RawImage>() : nullptr;
        const RectTransform* rect = image ? image->object().get<RectTransform>() : nullptr;
        if (rect == nullptr) return;
        const Rect r = rect->worldRect();
        // Rounding up keeps a fractional size covered: a width of 120.2 asks for 121.
        largest.width = std::max(largest.width, static_cast<int>(std::ceil(r.width)));
        largest.height = std::max(largest.height, static_cast<int>(std::ceil(r.height)));
    };
    consider(ImageHolder);
    for (const SceneObject* button : buttonlist) consider(button);
    return largest;
}

const std::vector<std::string>& DownloadArticles::article(int k) const { return *at(articles_, k, "articles"); }

const std::string& DownloadArticles::line(int k, int number) const {
    return at(article(k), number, "the lines of Article" + std::to_string(k));
}

void DownloadArticles::Define_ButtonPress_News() {
    articleID = pressedButtonNumber(*this);
    // Names outside 0 to 5 leave the panel's contents and articleType as they were; a name that is
    // no number has already become 0 and picks article 0.
    if (articleID >= 0 && articleID < kArticles) {
        const int k = articleID;
        articleType = parseInt32(line(k, 0), "article type");
        firstBeneath<RawImage>(ImageHolder, "ImageHolder").texture = at(ArticleImage, k, "ArticleImage");
        need(Title, "Title").text = line(k, 1);
        need(SubHeading, "SubHeading").text = line(k, 2);
        need(Content, "Content").text = line(k, 3);
    }
    ArticleButtonSetup();
}

void DownloadArticles::ArticleButtonSetup() {
    const auto show = [this](const char* label) {
        need(ArticleButton, "ArticleButton").setActive(true);
        firstBeneath<Text>(ArticleButton, "ArticleButton").text = label;
    };
    switch (articleType) {
        case 1:
            show("Download App Here");
            break;
        case 2:
            show("Visit Website Here");
            break;
        case 3:
        case 4:
            need(ArticleButton, "ArticleButton").setActive(false);
            break;
        default:
            break;  // an unknown type leaves the button as the last article set it
    }
}

void DownloadArticles::ArticleButtonPress() {
    // articleID is stored before its range is checked, so a button named "9" leaves 9 here, which
    // must not reach line().
    if (articleID < 0 || articleID >= kArticles) return;
    if (articleType == 2) {
        service<UrlOpener>().open(line(articleID, 4));
    } else if (articleType == 1) {
        service<UrlOpener>().open(line(articleID, 6));
    }
}

void DownloadArticles::describe(TypeBuilder<DownloadArticles>& t) {
    t.field("buttonlist", &DownloadArticles::buttonlist)
        .field("TextUrl", &DownloadArticles::TextUrl)
        .field("Title", &DownloadArticles::Title)
        .field("SubHeading", &DownloadArticles::SubHeading)
        .field("Content", &DownloadArticles::Content)
        .field("ArticleButton", &DownloadArticles::ArticleButton)
        .field("ImageHolder", &DownloadArticles::ImageHolder)
        .field("PanelHolder_Error", &DownloadArticles::PanelHolder_Error)
        .shows("contentRetrieved", &DownloadArticles::contentRetrieved)
        .shows("noInternet", &DownloadArticles::noInternet)
        .shows("articleType", &DownloadArticles::articleType)
        .shows("articleCap", &DownloadArticles::articleCap)
        .shows("articleID", &DownloadArticles::articleID)
        .shows("Article0", &DownloadArticles::Article0)
        .shows("Article1", &DownloadArticles::Article1)
        .shows("Article2", &DownloadArticles::Article2)
        .shows("Article3", &DownloadArticles::Article3)
        .shows("Article4", &DownloadArticles::Article4)
        .shows("Article5", &DownloadArticles::Article5)
        .action("Verify_GetContent", &DownloadArticles::Verify_GetContent)
        .action("GetContent", &DownloadArticles::GetContent)
        .action("Define_ButtonPress_News", &DownloadArticles::Define_ButtonPress_News)
        .action("ArticleButtonPress", &DownloadArticles::ArticleButtonPress);
}

}  // namespace velmora
