#include "app/common/engine_scope.h"

#include <vector>

namespace vantrel {

namespace {

struct Reset {
    const void* owner;
    std::function<void()> run;
};

struct Registry {
    int open = 0;
    std::vector<Reset> resets;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

EngineScope::EngineScope() {
    ++registry().open;
}

EngineScope::~EngineScope() {
    Registry& r = registry();
    if (--r.open > 0) return;
    // Taken out first: a reset may set other state, which then waits for the next engine's end.
    std::vector<Reset> resets;
    resets.swap(r.resets);
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) it->run();
}

void EngineScope::atEnd(const void* owner, std::function<void()> reset) {
    Registry& r = registry();
    for (const Reset& known : r.resets)
        if (known.owner == owner) return;
    r.resets.push_back(Reset{owner, std::move(reset)});
}

int EngineScope::openCount() {
    return registry().open;
}

}  // namespace vantrel
