#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// Read-only picture bytes that share the lifetime of their owner, so a decoded picture can
// reach the video view without being copied. Copying a plane copies the reference only; any
// thread may read it.
class VqPlane
{
public:
    VqPlane() = default;
    VqPlane(std::shared_ptr<const void> owner, const uchar *data, qsizetype size)
        : m_owner(std::move(owner)), m_data(data), m_size(size)
    {
    }
    const uchar *data() const { return m_data; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char *>(m_data), m_size); }

private:
    std::shared_ptr<const void> m_owner;
    const uchar *m_data = nullptr;
    qsizetype m_size = 0;
};
