#include "app/screens/boost/boost_state_store.h"

namespace vantrel {

BoostStateStore::~BoostStateStore() {
    // Later objects may hold on to earlier ones (one made another in its constructor): newest first.
    while (!_entries.empty()) _entries.pop_back();
}

void* BoostStateStore::lookup(const std::type_info& type) const {
    const std::type_index key(type);
    for (const Entry& entry : _entries) {
        if (entry.type == key) return entry.object.get();
    }
    return nullptr;
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_boost_state_store.cpp"
