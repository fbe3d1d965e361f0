/*
 * Adds FormSubmit to the registry of component types.
 */
#include "contact/ContactComponents.h"

#include "contact/FormSubmit.h"

namespace velmora {

void registerContactComponents(ComponentRegistry& registry) { registry.add<FormSubmit>(); }

}  // namespace velmora
