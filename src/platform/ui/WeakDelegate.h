#pragma once

#include <memory>

// Delegates are held weakly, as UIKit holds them: a view or ad that outlives the screen it
// reports to (views go with deleteLater, ads live in a per-key manager) must not call into a
// screen that is gone. A delegate interface derives from WeaklyHeld; its holder keeps a
// WeakDelegate, which answers null once the delegate object has been destroyed.
class WeaklyHeld
{
public:
    WeaklyHeld() = default;
    // A copy is another object with a life of its own.
    WeaklyHeld(const WeaklyHeld &) {}
    WeaklyHeld &operator=(const WeaklyHeld &) { return *this; }
    virtual ~WeaklyHeld() = default;

    std::weak_ptr<const void> lifeToken() const { return m_token; }

private:
    std::shared_ptr<const void> m_token = std::make_shared<char>(0);
};

template<typename Delegate>
class WeakDelegate
{
public:
    WeakDelegate() = default;
    WeakDelegate(Delegate *delegate) { *this = delegate; }
    WeakDelegate &operator=(Delegate *delegate)
    {
        m_delegate = delegate;
        m_token = delegate ? static_cast<const WeaklyHeld *>(delegate)->lifeToken() : std::weak_ptr<const void>();
        return *this;
    }
    Delegate *get() const { return m_token.expired() ? nullptr : m_delegate; }
    Delegate *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Delegate *m_delegate = nullptr;
    std::weak_ptr<const void> m_token;
};
