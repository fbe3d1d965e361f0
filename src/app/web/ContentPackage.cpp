/*
 * Fetches a package's list and data side by side, then cuts the data into files at the offsets the
 * list gives. The caller polls ready(): the first call starts both fetches, later ones report
 * progress, and the call that finds both finished unpacks them and returns true from then on. The
 * browser's callbacks never touch the package itself; they fill in a shared Transfer, which they
 * hold weakly. Failure also ends in true, after a log line, so a waiting scene is not held up for
 * good.
 */
#include "app/web/ContentPackage.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/Error.h"

namespace velmora {

struct ContentPackage::Transfer {
    struct Part {
        bool finished = false;
        unsigned short status = 0;  // 0: no answer
        std::string body;
    };
    Part list, data;
    std::size_t dataBytesSoFar = 0;
};

namespace {

using Transfer = ContentPackage::Transfer;

// What one fetch carries to its callbacks; the transfer may have gone by then.
struct Pending {
    std::weak_ptr<Transfer> transfer;
    // Says which half of the transfer this fetch fills, so one pair of callbacks serves both the
    // list and the data.
    Transfer::Part Transfer::*part;
};

// Serves success and failure alike; ready() tells them apart by the status. It takes back the
// Pending made in fetchInto and frees it, even when the transfer has gone.
void onDone(emscripten_fetch_t* fetch) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(fetch->userData));
    if (auto transfer = pending->transfer.lock()) {
        Transfer::Part& part = (*transfer).*(pending->part);
        part.finished = true;
        part.status = fetch->status;
        // Copied because closing the fetch below frees its buffer.
        if (fetch->data != nullptr) part.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    }
    emscripten_fetch_close(fetch);
}

void onProgress(emscripten_fetch_t* fetch) {
    // Borrowed, not owned: onDone still needs it and frees it.
    const auto* pending = static_cast<Pending*>(fetch->userData);
    if (auto transfer = pending->transfer.lock()) {
        transfer->dataBytesSoFar = static_cast<std::size_t>(fetch->dataOffset + fetch->numBytes);
    }
}

void fetchInto(const std::shared_ptr<Transfer>& transfer, Transfer::Part Transfer::*part, const std::string& url) {
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.userData = new Pending{transfer, part};
    attr.onsuccess = onDone;
    attr.onerror = onDone;
    attr.onprogress = onProgress;
    emscripten_fetch(&attr, url.c_str());
}

// Where a listed file goes: inside the page's content folder, nowhere else.
std::filesystem::path destination(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(name).lexically_normal();
    // "/content/a.png" passes; "content/a.png" is relative and "/fonts/a.ttf" is in another
    // folder, so both throw. The dots are looked for in the raw name, since normalising has
    // already folded them away in the path.
    if (path.is_relative() || *std::next(path.begin()) != "content" || name.find("..") != std::string::npos)
        throw Error("the package names a file outside the content: " + name);
    return path;
}

// Writes the files of the list from the data; the number written.
std::size_t unpackFiles(const std::string& listText, const std::string& data) {
    const nlohmann::json list = nlohmann::json::parse(listText);
    std::size_t written = 0;
    for (const nlohmann::json& file : list.at("files")) {
        const auto start = file.at("start").get<std::size_t>(), end = file.at("end").get<std::size_t>();
        const std::filesystem::path path = destination(file.at("filename").get<std::string>());
        // Checked before the pointer arithmetic below. `end` is exclusive: start 10 and end 30
        // write 20 bytes, and equal values write an empty file.
        if (start > end || end > data.size()) throw Error("the package's data ends before " + path.string());
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(data.data() + start, static_cast<std::streamsize>(end - start));
        ++written;
    }
    return written;
}

std::string failureOf(const Transfer::Part& part, const std::string& url) {
    if (part.status == 0) return url + ": no answer";
    return url + ": HTTP " + std::to_string(part.status);
}

}  // namespace

ContentPackage::ContentPackage(ContentPackageOptions options) : options_(std::move(options)) {}

bool ContentPackage::ready() {
    if (done_) return true;
    if (!transfer_) {
        transfer_ = std::make_shared<Transfer>();
        fetchInto(transfer_, &Transfer::list, options_.name + ".json");
        fetchInto(transfer_, &Transfer::data, options_.name + ".data");
    }
    // The size serves progress alone, so a list that does not parse is passed over here without
    // throwing; unpack() parses it again and logs the error.
    if (dataSize_ == 0 && transfer_->list.finished && transfer_->list.status == 200) {
        const nlohmann::json list = nlohmann::json::parse(transfer_->list.body, nullptr, false);
        if (list.is_object()) dataSize_ = list.value("remote_package_size", std::size_t{0});
    }
    if (!transfer_->list.finished || !transfer_->data.finished) {
        // Held below 1, which is kept for the end: 3 MB of 4 gives 0.75, and all 4 give 0.99 until
        // the files are unpacked.
        if (options_.progress && dataSize_ > 0)
            options_.progress(std::min(0.99, static_cast<double>(transfer_->dataBytesSoFar) / dataSize_));
        return false;
    }
    // Unpacking reads the transfer, so it comes before the reset that frees both bodies. `done_`
    // is set whatever the outcome: a failed package is not fetched again.
    unpack();
    transfer_.reset();
    done_ = true;
    if (options_.progress) options_.progress(1);
    return true;
}

void ContentPackage::unpack() {
    const auto say = [this](const std::string& line) {
        if (options_.log) options_.log(line);
    };
    // The list is looked at first and the first failure returns, so two failed fetches still make
    // one log line.
    for (const auto& [part, suffix] : {std::pair{&transfer_->list, ".json"}, std::pair{&transfer_->data, ".data"}}) {
        if (part->status != 200) {
            say("could not fetch " + failureOf(*part, options_.name + suffix));
            return;
        }
    }
    // A bad list, a name outside the content or a range past the data stops the unpacking; files
    // written before it stay.
    try {
        const std::size_t files = unpackFiles(transfer_->list.body, transfer_->data.body);
        say("fetched " + options_.name + ": " + std::to_string(files) + " files");
    } catch (const std::exception& e) {
        say("could not unpack " + options_.name + ": " + e.what());
    }
}

}  // namespace velmora
