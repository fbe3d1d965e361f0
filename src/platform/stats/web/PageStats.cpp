/*
 * Posts each event or sighting to one address as it is recorded, with no queue here.
 */
#include "platform/stats/web/PageStats.h"

#include "platform/net/web/FetchPost.h"

namespace velmora {

void PageStats::customEvent(const std::string& name) { postJson(url_, eventJson(name), {}); }

void PageStats::sighting(const Sighting& sighting) { postJson(url_, sightingJson(sighting), {}); }

}  // namespace velmora
