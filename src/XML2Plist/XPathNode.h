#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// The object form of a path-query step: an element name and an optional filter on the node.
// Filters are shared and immutable once built; any thread may check nodes with them.

class BaseFilter
{
public:
    virtual ~BaseFilter() = default;
    virtual bool checkNode(const QVariantMap &node) const;
};
using FilterPtr = std::shared_ptr<const BaseFilter>;

class LogicFilter : public BaseFilter
{
};

// Both operands are always asked, left first. Checking without both operands is a programming
// error and stops the process.
class AndFilter : public LogicFilter
{
public:
    AndFilter(FilterPtr lFilter, FilterPtr rFilter);
    bool checkNode(const QVariantMap &node) const override;

    FilterPtr lFilter;
    FilterPtr rFilter;
};

// The right operand is asked only when the left one says no.
class OrFilter : public LogicFilter
{
public:
    OrFilter(FilterPtr lFilter, FilterPtr rFilter);
    bool checkNode(const QVariantMap &node) const override;

    FilterPtr lFilter;
    FilterPtr rFilter;
};

class NotFilter : public LogicFilter
{
public:
    explicit NotFilter(FilterPtr cFilter);
    bool checkNode(const QVariantMap &node) const override;

    FilterPtr cFilter;
};

// Tests one attribute of the node; the base answers no. A missing attribute never matches.
class ValueFilter : public BaseFilter
{
public:
    ValueFilter(const QString &keyName, const QString &keyValue);
    bool checkNode(const QVariantMap &node) const override;

    QString keyName;
    QString keyValue;

protected:
    // The attribute's text, or nothing when the node has no such attribute.
    std::optional<QString> attributeValue(const QVariantMap &node) const;
};

class EqualValueFilter : public ValueFilter
{
public:
    using ValueFilter::ValueFilter;
    bool checkNode(const QVariantMap &node) const override;
};

class NotEqualValueFilter : public ValueFilter
{
public:
    using ValueFilter::ValueFilter;
    bool checkNode(const QVariantMap &node) const override;
};

// An empty keyValue is never contained.
class ContainsValueFilter : public ValueFilter
{
public:
    using ValueFilter::ValueFilter;
    bool checkNode(const QVariantMap &node) const override;
};

class XPathNode
{
public:
    explicit XPathNode(const QString &nodeName, FilterPtr nodefilter = nullptr);

    // The node's "Name" equals nodeName and the filter, when there is one, agrees. The filter is
    // asked even when the name differs.
    bool checkNode(const QVariantMap &node) const;

    QString nodeName;
    FilterPtr nodefilter;
};
