#pragma once

class UIViewController;

// Rotation is allowed only when every descendant controller allows it. Walks the child
// controllers generation by generation (the controller itself is not asked; presented
// controllers are not children) and answers NO at the first NO.
class RotationLockPolicy
{
public:
    static bool getRotate(UIViewController *controller);
};

// What the three holders (drawer, menu navigation, split view) share: the last answer of the
// policy, kept in blLockSetting.
class RotationLockHolder
{
public:
    virtual ~RotationLockHolder() = default;
    bool blLockSetting() const { return m_blLockSetting; }
    void setBlLockSetting(bool setting) { m_blLockSetting = setting; }

protected:
    bool evaluateRotation(UIViewController *self);

private:
    bool m_blLockSetting = false;
};
