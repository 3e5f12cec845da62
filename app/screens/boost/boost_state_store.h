#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>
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

// A call that one tab module serves and others (or the screen) make without knowing it: a type of its
// own under shared/ derives from TabRequest<Signature> and is reached with shared<T>() like shared
// state. The serving module registers its handler once, in its constructor; the handler goes with that
// module. A caller asks served() first and says, with the type, what an unserved request means.
template <typename Signature>
class TabRequest;

template <typename R, typename... Args>
class TabRequest<R(Args...)> {
public:
    // `handler` answers while `owner` lives; a later serve() replaces it.
    void serve(QObject* owner, std::function<R(Args...)> handler) {
        _owner = owner;
        _handler = std::move(handler);
    }
    bool served() const { return _owner && _handler; }
    // Raises std::logic_error when nobody serves the request.
    R operator()(Args... args) const {
        if (!served()) throw std::logic_error("a tab request that no module serves");
        return _handler(std::forward<Args>(args)...);
    }

private:
    QPointer<QObject> _owner;
    std::function<R(Args...)> _handler;
};

}  // namespace vantrel
