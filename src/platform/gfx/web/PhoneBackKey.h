#pragma once
// A phone's Back key for the page. It is the browser's Back, which would leave the page
// from wherever the visitor is. So once the visitor has touched the page (an entry added
// before that would be skipped by Back), the page keeps an entry of its own on top of the
// tab's history: Back then comes to the window as the app's Back, one level a press, and
// the entry is put back; at the top of the app, Back leaves the page for where the
// visitor came from.
#include "platform/gfx/Window.h"

namespace velmora {

// Sets the options' backAtTop and starts following the tab's history.
void followPhoneBackKey(WindowOptions& options);

}  // namespace velmora
