/*
 * Shows a downloaded series of pictures with captions, one at a time. Enabling the component
 * starts two sequences, one filling Pictures and the other CarouselText, and a picture and its
 * caption line share the same index. The text sequence makes the first display; if no picture has
 * arrived by then, awaitingPictureZero_ hands that job to the picture sequence. NextImage and
 * PreviousImage move i through the series, and ClearContent empties the display and the source
 * until the next onEnable.
 */
#include "news/ArticleStreamer.h"

#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneObject.h"
#include "platform/net/Web.h"
#include "platform/ui/Widgets.h"

namespace velmora {

void ArticleStreamer::onEnable() {
    // ClearContent wiped the source fields, so they are put back before the downloads read them.
    if (cleared_) {
        CarouselCap = cleared_->cap;
        CarouselUrl = cleared_->carouselUrl;
        TextUrl = cleared_->textUrl;
        cleared_.reset();
    }
    awaitingPictureZero_ = false;
    i = 0;
    picture().texture = nullptr;
    DownloadImages();
}

void ArticleStreamer::DownloadImages() {
    startSequence(DownloadingImages(), "DownloadingImages");
    startSequence(DownloadingText(), "DownloadingText");
}

Sequence ArticleStreamer::DownloadingImages() {
    i = 0;
    // CarouselCap is the last index, not the number of pictures: a value of 4 requests 0.jpg to
    // 4.jpg, five in all.
    for (int n = 0; n <= CarouselCap; ++n) {
        co_await nextFrame();
        const std::string address = CarouselUrl + std::to_string(n) + ".jpg";
        log(address);
        WebRequestHandle request = service<Web>().getPicture(address);
        co_await request;
        Pictures.push_back(request->picture());  // a failed load keeps its place in the series
        if (awaitingPictureZero_) showLatePictureZero();
    }
}

void ArticleStreamer::showLatePictureZero() {
    awaitingPictureZero_ = false;
    picture().texture = Pictures.front();
    // The caption file may have given no lines; the caption then stays as it is.
    if (!CarouselText.empty()) caption().text = CarouselText.front();
    need(ImageHolder, "ImageHolder").setActive(true);
}

// The caption file is fetched once per picture, each fetch replacing the captions; the
// first display waits for the last fetch, by when picture 0 is expected to be there.
Sequence ArticleStreamer::DownloadingText() {
    i = 0;
    for (int n = 0; n <= CarouselCap; ++n) {
        co_await nextFrame();
        WebRequestHandle request = service<Web>().getText(TextUrl);
        co_await request;
        CarouselText = splitLines(request->text());
    }
    // Set before showPicture, so that the flag stands even if the missing picture 0 makes that
    // call fail and the line after it is not reached. showLatePictureZero then completes the
    // display.
    awaitingPictureZero_ = Pictures.empty();
    showPicture(0);
    need(ImageHolder, "ImageHolder").setActive(true);
}

void ArticleStreamer::NextImage() {
    // With a CarouselCap of 4, i runs 3, 4, 0; with a CarouselCap of 0 it stays at 0.
    i = i == CarouselCap ? 0 : i + 1;
    showPicture(i);
}

void ArticleStreamer::PreviousImage() {
    i = i == 0 ? CarouselCap : i - 1;
    showPicture(i);
}

void ArticleStreamer::ClearContent() {
    // Only the first clear saves the source. A second one before onEnable would otherwise
    // overwrite the saved values with the emptied fields.
    if (!cleared_) cleared_ = Source{CarouselCap, CarouselUrl, TextUrl};
    awaitingPictureZero_ = false;
    i = 0;
    Pictures.clear();
    picture().texture = nullptr;
    caption().text.clear();
    CarouselCap = 0;
    CarouselUrl.clear();
    TextUrl.clear();
    CarouselText.clear();
}

// Picture first: a picture without a caption line keeps the previous caption.
void ArticleStreamer::showPicture(int k) {
    picture().texture = at(Pictures, k, "Pictures");
    caption().text = at(CarouselText, k, "CarouselText");
}

RawImage& ArticleStreamer::picture() const {
    SceneObject& holder = need(ImageHolder, "ImageHolder");
    // The RawImage is asked of the holder itself, whereas caption() searches the holder's tree.
    RawImage* image = holder.get<RawImage>();
    if (image == nullptr) throw Error(holder.path() + " has no RawImage");
    return *image;
}

Text& ArticleStreamer::caption() const {
    SceneObject& holder = need(ImageHolder, "ImageHolder");
    Text* text = holder.findInTree<Text>();
    if (text == nullptr) throw Error(holder.path() + " has no caption Text");
    return *text;
}

// The members given to shows are produced by the downloads and the paging; those given to field
// are the inputs they work from.
void ArticleStreamer::describe(TypeBuilder<ArticleStreamer>& t) {
    t.field("ImageHolder", &ArticleStreamer::ImageHolder)
        .shows("i", &ArticleStreamer::i)
        .field("CarouselCap", &ArticleStreamer::CarouselCap)
        .field("CarouselUrl", &ArticleStreamer::CarouselUrl)
        .field("TextUrl", &ArticleStreamer::TextUrl)
        .shows("Pictures", &ArticleStreamer::Pictures)
        .shows("CarouselText", &ArticleStreamer::CarouselText)
        .action("DownloadImages", &ArticleStreamer::DownloadImages)
        .action("NextImage", &ArticleStreamer::NextImage)
        .action("PreviousImage", &ArticleStreamer::PreviousImage)
        .action("ClearContent", &ArticleStreamer::ClearContent);
}

}  // namespace velmora
