// Any bytes as a relay's answer to a refused enquiry: the reason taken from it is never
// longer than the log allows and never ends in a cut character.
//   build-fuzz/fuzz/fuzz_relay fuzz/corpus/relay
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "platform/mail/RelayMailer.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reason = relayRefusalReason(fuzz::bytesOf(data, size));
    if (reason.size() > kMostRelayReasonBytes + 3) std::abort();
    // The last character whole: its lead byte announces as many bytes as follow it.
    std::size_t lead = reason.size();
    while (lead > 0 && (static_cast<unsigned char>(reason[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
        const auto first = static_cast<unsigned char>(reason[lead - 1]);
        const std::size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
        if (reason.size() - (lead - 1) != length) std::abort();
    }
    return 0;
}
