#pragma once
// One JSON POST through the browser's fetch. `answered` gets the HTTP status (0: no answer,
// the server unreachable or the browser refusing) and the body, from the browser's event
// loop between frames; callers hand that on in their own frame phase. `idempotencyKey`, when
// given, goes with it as the Idempotency-Key header.
#include <functional>
#include <string>

namespace velmora {

void postJson(const std::string& url, std::string body,
              std::function<void(unsigned short status, std::string answer)> answered, std::string idempotencyKey = {});

}  // namespace velmora
