#pragma once

#include <QObject>

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vantrel {

// Holds at most one object of each type, made on first use and owned by the store. Tab modules share
// state through it without knowing each other: the type (declared in a small header of its own) is
// the key, so whoever asks first makes it and everyone else gets the same one. The objects die in the
// reverse order of their making, with the store. UI thread only.
class BoostStateStore {
public:
    BoostStateStore() = default;
    BoostStateStore(const BoostStateStore&) = delete;
    BoostStateStore& operator=(const BoostStateStore&) = delete;
    ~BoostStateStore();

    // The store's T, default-constructed on the first call.
    template <typename T>
    T& get() {
        if (void* found = lookup(typeid(T))) return *static_cast<T*>(found);
        Owned owned(new T(), [](void* object) { delete static_cast<T*>(object); });
        T& made = *static_cast<T*>(owned.get());
        _entries.push_back({std::type_index(typeid(T)), std::move(owned)});
        return made;
    }

    // The store's T when something already made it, else nullptr.
    template <typename T>
    T* find() const {
        return static_cast<T*>(lookup(typeid(T)));
    }

private:
    using Owned = std::unique_ptr<void, void (*)(void*)>;
    struct Entry {
        std::type_index type;
        Owned object;
    };
    void* lookup(const std::type_info& type) const;

    std::vector<Entry> _entries;
};

// Base of a piece of state that several tabs read: views and modules listen to changed() and rebuild.
// A derived type needs no Q_OBJECT of its own; its setters emit changed() when a value really changes.
class SharedTabState : public QObject {
    Q_OBJECT
signals:
    void changed();

protected:
    // Sets a field and notifies only when the value differs.
    template <typename T, typename U>
    void assign(T& field, U&& value) {
        if (field == value) return;
        field = std::forward<U>(value);
        emit changed();
    }
};

}  // namespace vantrel
