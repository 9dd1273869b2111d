/*
 * Searches a controller tree breadth first for one that refuses to rotate, and lets a holder store
 * the latest result.
 */
#include "RotationLockPolicy.h"

#include "UIViewController.h"

bool RotationLockPolicy::getRotate(UIViewController *controller)
{
    // Null gives true, as does a controller without children, for which the loop does not run.
    if (!controller)
        return true;
    std::vector<UIViewController::Ptr> generation = controller->childViewControllers();
    while (!generation.empty()) {
        for (const auto &member : generation)
            if (!member->shouldAutorotate())
                return false;
        std::vector<UIViewController::Ptr> next;
        for (const auto &member : generation) {
            const auto children = member->childViewControllers();
            next.insert(next.end(), children.begin(), children.end());
        }
        generation = std::move(next);
    }
    return true;
}

// Walks the tree on each call and overwrites whatever setBlLockSetting() stored.
bool RotationLockHolder::evaluateRotation(UIViewController *self)
{
    m_blLockSetting = RotationLockPolicy::getRotate(self);
    return m_blLockSetting;
}
