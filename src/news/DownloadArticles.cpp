/*
 * Downloads numbered article texts and pictures, labels a row of buttons with them and fills a
 * panel with the article whose button is pressed. GetContent starts one sequence for texts and one
 * for pictures; each stores its results by position and flags the positions that failed. Those
 * flags drive HealDownloads, a single background sequence that fetches the missing files again and
 * updates buttons and the open panel. The panel code and the healer meet in panelShows_, which
 * says which article is on display, and retryNow_, which cuts the healer's wait short. The
 * sequences hand over to each other only where they co_await, so the steps between two waits are
 * not interrupted.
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

// Checks twice: first the holder itself, reported under `what`, then the component in its tree,
// reported with the object's path and the type looked for.
template <class T>
T& firstBeneath(SceneObject* holder, const std::string& what) {
    SceneObject& object = need(holder, what);
    return need(object.findInTree<T>(), object.path() + " " + typeName<T>());
}

constexpr const char* kNotLoadedLabel = "Could not load this article";
// The waits run 2, 4, 8, 16, 32, 64 and then stay at 64 seconds; in between, the network is looked
// at every half second.
constexpr double kFirstRetrySeconds = 2;
constexpr double kLongestRetrySeconds = 64;
constexpr double kReachabilityCheckSeconds = 0.5;

// The longest beginning of `text` that ends on a whole UTF-8 character.
std::string wholeCharacters(std::string text) {
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    // Walks back over at most three continuation bytes to the byte that starts the last character,
    // and compares the length it announces with what is there. A text ending in E2 80 stops at E2,
    // which announces 3 bytes where 2 exist, so both are cut; E2 80 A6 is whole and stays.
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 && continuation(text[lead - 1])) --lead;
    // Empty text, or up to three bytes that are all continuations, has no starting byte to judge
    // by and is returned as it is.
    if (lead == 0) return text;
    const auto byte = static_cast<unsigned char>(text[--lead]);
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (text.size() - lead < length) text.resize(lead);
    return text;
}

}  // namespace

void DownloadArticles::GetContent() {
    startSequence(DownloadText(), "DownloadText");
    startSequence(DownloadImages(), "DownloadImages");
    // Set as soon as both sequences are started, so it does not mean that the files have arrived.
    contentRetrieved = true;
}

// Only records and shows the state of the network; the downloads are started by GetContent, a
// separate action.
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

// Files are numbered from 1 and articles from 0, so article k is asked for as k + 1: article 2 is
// TextUrl followed by "3.txt".
std::string DownloadArticles::articleUrl(int n, const char* extension) const {
    return TextUrl + std::to_string(n) + extension;
}

// A text cut at the size limit counts as arrived: its whole characters are kept and its flag stays
// clear, so it is not fetched again.
std::string DownloadArticles::arrivedText(const WebRequest& request) {
    if (request.succeeded()) return request.text();
    if (request.cutAtLimit()) {
        std::string kept = wholeCharacters(request.text());
        log("News article " + request.url() + " was cut at " + std::to_string(kept.size()) +
            " bytes: " + request.failure());
        return kept;
    }
    log("News article " + request.url() + " not loaded: " + request.failure());
    // The size of ArticleText is the position the caller is about to fill, so the flag is right
    // only while this runs before the push_back. The healer passes in only requests that succeeded
    // or were cut, and so does not get here.
    if (ArticleText.size() < kArticles) textMissing_[ArticleText.size()] = true;
    return {};
}

// One file at a time, a frame between them; the labels change together once all are in.
Sequence DownloadArticles::DownloadText() {
    for (int n = 1; n <= articleCap; ++n) {
        co_await nextFrame();
        WebRequestHandle request = service<Web>().getText(articleUrl(n, ".txt"));
        co_await request;
        // A failed text is stored too, as an empty string. That keeps file n at position n - 1 for
        // all that follow, and gives the healer a place to write to.
        ArticleText.push_back(arrivedText(*request));
    }
    for (int k = 0; k < kArticles; ++k) *articles_[k] = splitLines(at(ArticleText, k, "ArticleText"));
    // Started before the labels are written, so an error while labelling cannot keep the missing
    // files from being fetched.
    startHealing();
    for (int k = 0; k < kArticles; ++k) labelButton(k);
}

Sequence DownloadArticles::DownloadImages() {
    for (int n = 1; n <= articleCap; ++n) {
        co_await nextFrame();
        WebRequestHandle request = service<Web>().getPicture(articleUrl(n, ".jpg"), drawnPictureSize());
        co_await request;
        // ArticleImage.size() is the position of this picture until the push_back below. Flag and
        // entry are set with no wait between them, so the healer does not meet a flagged position
        // without an entry.
        if (!request->succeeded() && ArticleImage.size() < kArticles) {
            log("News picture " + request->url() + " not loaded: " + request->failure());
            pictureMissing_[ArticleImage.size()] = true;
        }
        ArticleImage.push_back(request->picture());
    }
    startHealing();
    for (int k = 0; k < kArticles; ++k) pictureButton(k);
}

// The flag is tested first because the text of a missing article is empty and has no title line to
// read.
void DownloadArticles::labelButton(int k) {
    firstBeneath<Text>(at(buttonlist, k, "buttonlist"), "buttonlist entry").text =
        textMissing_[static_cast<std::size_t>(k)] ? kNotLoadedLabel : line(k, 1);
}

void DownloadArticles::pictureButton(int k) {
    firstBeneath<RawImage>(at(buttonlist, k, "buttonlist"), "buttonlist entry").texture = shownPicture(k);
}

// The substitute is used only for a picture flagged as missing and only if one has been set;
// otherwise the stored entry is returned, whatever the failed request left there.
const TexturePtr& DownloadArticles::shownPicture(int k) const {
    const TexturePtr& picture = at(ArticleImage, k, "ArticleImage");
    return pictureMissing_[static_cast<std::size_t>(k)] && PictureUnavailable ? PictureUnavailable : picture;
}

bool DownloadArticles::anythingMissing() const {
    const auto missing = [](bool m) { return m; };
    return std::any_of(textMissing_.begin(), textMissing_.end(), missing) ||
           std::any_of(pictureMissing_.begin(), pictureMissing_.end(), missing);
}

bool DownloadArticles::reachable() const { return service<Network>().reachability() != Reachability::NotReachable; }

// Both downloads, the panel and the Try again button call this, and the isRunning test keeps them
// to one healer. A flag set while it runs needs no second one, because the healer looks at all
// flags again before it ends.
void DownloadArticles::startHealing() {
    if (anythingMissing() && !isRunning(healing_)) healing_ = startSequence(HealDownloads(), "HealDownloads");
}

// Each round fetches what is still missing, one file at a time, and shows each as it
// comes. A round starts when the visitor asks, as soon as the network is back, or, while
// it seems up, once the wait is over; the wait doubles after every round.
Sequence DownloadArticles::HealDownloads() {
    double wait = kFirstRetrySeconds;
    while (anythingMissing()) {
        // Read afresh for each round, so a network that went down during the last round's fetches
        // and then returns is noticed as a change.
        bool wasReachable = reachable();
        // A request from the visitor ends the wait at the next half-second check, or skips it if
        // it was made earlier.
        for (double waited = 0; !retryNow_;) {
            co_await seconds(kReachabilityCheckSeconds);
            waited += kReachabilityCheckSeconds;
            const bool now = reachable();
            // With the network up throughout, the first round starts at the fourth check, when
            // waited reaches 2. With it down, the loop goes on past the wait and ends at the first
            // check that finds it back.
            if (now && (!wasReachable || waited >= wait)) break;
            wasReachable = now;
        }
        // Cleared before the fetches and not after them, so a press during this round still makes
        // the next one start at once.
        retryNow_ = false;
        for (int k = 0; k < kArticles; ++k) {
            if (!textMissing_[static_cast<std::size_t>(k)]) continue;
            WebRequestHandle request = service<Web>().getText(articleUrl(k + 1, ".txt"));
            co_await request;
            // Mirrors arrivedText: a cut text is accepted. A real failure leaves the flag set for
            // the next round and goes on to the next article.
            if (!request->succeeded() && !request->cutAtLimit()) {
                log("News article " + request->url() + " not loaded: " + request->failure());
                continue;
            }
            // Has to be cleared before labelButton, which would otherwise write the not-loaded
            // label again. The lines are split before that as well, since the label is taken from
            // them.
            textMissing_[static_cast<std::size_t>(k)] = false;
            ArticleText[static_cast<std::size_t>(k)] = arrivedText(*request);
            *articles_[k] = splitLines(ArticleText[static_cast<std::size_t>(k)]);
            labelButton(k);
            if (panelShows_ == k) {
                // ArticleButtonSetup leaves the button alone for a type it does not know; without
                // this step such an article would keep the Try again button.
                need(ArticleButton, "ArticleButton").setActive(false);  // its Try again is done
                fillPanel(k);
                ArticleButtonSetup();
            }
        }
        for (int k = 0; k < kArticles; ++k) {
            if (!pictureMissing_[static_cast<std::size_t>(k)]) continue;
            WebRequestHandle request = service<Web>().getPicture(articleUrl(k + 1, ".jpg"), drawnPictureSize());
            co_await request;
            if (!request->succeeded()) {
                log("News picture " + request->url() + " not loaded: " + request->failure());
                continue;
            }
            pictureMissing_[static_cast<std::size_t>(k)] = false;
            ArticleImage[static_cast<std::size_t>(k)] = request->picture();
            pictureButton(k);
            // The picture goes into the panel only if its article is the one on display; the
            // article's text may still be missing at that point.
            if (panelShows_ == k) firstBeneath<RawImage>(ImageHolder, "ImageHolder").texture = shownPicture(k);
        }
        wait = std::min(2 * wait, kLongestRetrySeconds);
    }
}

// Takes the largest width and the largest height separately: places of 300 by 200 and 200 by 250
// give 300 by 250. Fractions are rounded up, and a holder that is null or has no raw image or
// rectangle is passed over.
PictureSize DownloadArticles::drawnPictureSize() const {
    PictureSize largest;
    const auto consider = [&largest](const SceneObject* holder) {
        const RawImage* image = holder ? holder->findInTree<RawImage>() : nullptr;
        const RectTransform* rect = image ? image->object().get<RectTransform>() : nullptr;
        if (rect == nullptr) return;
        const Rect r = rect->worldRect();
        largest.width = std::max(largest.width, static_cast<int>(std::ceil(r.width)));
        largest.height = std::max(largest.height, static_cast<int>(std::ceil(r.height)));
    };
    consider(ImageHolder);
    for (const SceneObject* button : buttonlist) consider(button);
    return largest;
}

const std::vector<std::string>& DownloadArticles::article(int k) const { return *at(articles_, k, "articles"); }

// The line numbers are the file format: 0 holds the article type, 1 the title, 2 the subheading, 3
// the content, 4 the address opened for type 2 and 6 the one opened for type 1.
const std::string& DownloadArticles::line(int k, int number) const {
    return at(article(k), number, "the lines of Article" + std::to_string(k));
}

void DownloadArticles::Define_ButtonPress_News() {
    articleID = pressedButtonNumber(*this);
    // The range is checked before the flag is read, since the button's number is used as an index.
    // An article without text is turned aside here because fillPanel needs its lines.
    if (articleID >= 0 && articleID < kArticles && textMissing_[static_cast<std::size_t>(articleID)]) {
        showNotLoaded();
        return;
    }
    if (articleID >= 0 && articleID < kArticles) fillPanel(articleID);
    ArticleButtonSetup();
}

// Also sets articleType, which ArticleButtonSetup reads, so callers run that afterwards. Recording
// panelShows_ lets a picture that arrives later find its way into the panel.
void DownloadArticles::fillPanel(int k) {
    panelShows_ = k;
    articleType = parseInt32(line(k, 0), "article type");
    firstBeneath<RawImage>(ImageHolder, "ImageHolder").texture = shownPicture(k);
    need(Title, "Title").text = line(k, 1);
    need(SubHeading, "SubHeading").text = line(k, 2);
    need(Content, "Content").text = line(k, 3);
}

// The panel of an article whose text could not be loaded offers to fetch it again; the
// article replaces it once it arrives.
void DownloadArticles::showNotLoaded() {
    // Set before startHealing, so a healer started here goes straight to fetching, and one that is
    // already waiting stops at its next check.
    retryNow_ = true;
    startHealing();
    const int k = panelShows_ = articleID;
    // Texts and pictures download side by side, so this article's picture may not have an entry
    // yet; the panel then keeps the picture it had.
    if (k < static_cast<int>(ArticleImage.size()))
        firstBeneath<RawImage>(ImageHolder, "ImageHolder").texture = shownPicture(k);
    need(Title, "Title").text = kNotLoadedLabel;
    need(SubHeading, "SubHeading").text = "The connection to the news failed.";
    need(Content, "Content").text = "It loads by itself as soon as the news can be reached, or press Try again.";
    need(ArticleButton, "ArticleButton").setActive(true);
    firstBeneath<Text>(ArticleButton, "ArticleButton").text = "Try again";
}

void DownloadArticles::ArticleButtonSetup() {
    const auto show = [this](const char* label) {
        need(ArticleButton, "ArticleButton").setActive(true);
        firstBeneath<Text>(ArticleButton, "ArticleButton").text = label;
    };
    // Types 1 and 2 have an address to open and get a matching label; 3 and 4 hide the button.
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
    if (articleID < 0 || articleID >= kArticles) return;
    // The button has two jobs, and the flag decides at the moment of the press: while the text is
    // missing it asks for another fetch, and once it has arrived it opens the article's address.
    if (textMissing_[static_cast<std::size_t>(articleID)]) {
        retryNow_ = true;
        startHealing();
        return;
    }
    // The type decides which line holds the address; for other types a press does nothing.
    if (articleType == 2) {
        service<UrlOpener>().open(line(articleID, 4));
    } else if (articleType == 1) {
        service<UrlOpener>().open(line(articleID, 6));
    }
}

// The quoted names are separate from the C++ ones: renaming a member leaves its registered name as
// it was.
void DownloadArticles::describe(TypeBuilder<DownloadArticles>& t) {
    t.field("buttonlist", &DownloadArticles::buttonlist)
        .field("TextUrl", &DownloadArticles::TextUrl)
        .field("Title", &DownloadArticles::Title)
        .field("SubHeading", &DownloadArticles::SubHeading)
        .field("Content", &DownloadArticles::Content)
        .field("ArticleButton", &DownloadArticles::ArticleButton)
        .field("ImageHolder", &DownloadArticles::ImageHolder)
        .field("PanelHolder_Error", &DownloadArticles::PanelHolder_Error)
        .field("PictureUnavailable", &DownloadArticles::PictureUnavailable)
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
