#pragma once

#include "core/kept_run.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// One role of a row type: the name delegates read as a required property, and the member or
// function that gives its value.
template<typename Get> struct RowRole
{
    const char *name;
    Get get;
};

template<typename Get> constexpr RowRole<Get> rowRole(const char *name, Get get)
{
    return {name, get};
}

namespace row_roles {

// Calls visit(index, role) for every role of Row.
template<typename Row, typename Visit> void forEach(Visit &&visit)
{
    std::apply(
        [&visit](const auto &...roles) {
            int index = 0;
            (visit(index++, roles), ...);
        },
        Row::roles());
}

template<typename Row> QVariant valueOf(const Row &row, int role)
{
    QVariant value;
    forEach<Row>([&](int index, const auto &each) {
        if (index == role)
            value = QVariant::fromValue(std::invoke(each.get, row));
    });
    return value;
}

// The first role tells rows apart.
template<typename Row> QString keyOf(const Row &row)
{
    auto key = std::invoke(std::get<0>(Row::roles()).get, row);
    if constexpr (std::is_convertible_v<decltype(key), QString>)
        return key;
    else
        return QVariant::fromValue(key).toString();
}

// A row as a map by role name, for QML lists that are not models.
template<typename Row> QVariantMap mapOf(const Row &row)
{
    QVariantMap map;
    forEach<Row>([&](int, const auto &each) {
        map.insert(QString::fromUtf8(each.name), QVariant::fromValue(std::invoke(each.get, row)));
    });
    return map;
}

template<typename Row> QVariantList listOf(const QList<Row> &rows)
{
    QVariantList list;
    list.reserve(rows.size());
    for (const Row &row : rows)
        list << mapOf(row);
    return list;
}

} // namespace row_roles

// What every row model shows QML: its count. The rows and their roles are RowModel's.
class RowModelBase : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RowModel)
    QML_UNCREATABLE("Owned by a screen's controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();
};

// A list for a view of rows of one type. Row names its roles once, in a static roles() that
// returns a tuple of rowRole()s (the first is the key that tells rows apart), and compares with
// ==. setRows() works out what changed against the rows shown and reports it row by row: rows
// taken away are removed, new ones inserted, kept ones that moved are moved and changed ones
// reported as changed, so a view keeps the delegates of every other row (a reset would build
// all of them again).
template<typename Row> class RowModel final : public RowModelBase
{
public:
    using RowModelBase::RowModelBase;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return row_roles::valueOf(m_rows.at(index.row()), role - Qt::UserRole);
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        row_roles::forEach<Row>(
            [&names](int index, const auto &each) { names.insert(Qt::UserRole + index, QByteArray(each.name)); });
        return names;
    }

    const QList<Row> &rows() const { return m_rows; }

    // True when anything changed.
    bool setRows(QList<Row> rows)
    {
        const qsizetype before = m_rows.size();
        if (const auto changed = setRowsInOneRun(rows))
            return *changed;

        QSet<QString> wanted;
        for (const Row &row : rows)
            wanted.insert(row_roles::keyOf(row));

        // Rows no longer wanted go, a run at a time, from the end so earlier rows keep their place.
        for (int end = int(m_rows.size()) - 1; end >= 0;) {
            if (wanted.contains(row_roles::keyOf(m_rows.at(end)))) {
                --end;
                continue;
            }
            int first = end;
            while (first > 0 && !wanted.contains(row_roles::keyOf(m_rows.at(first - 1))))
                --first;
            beginRemoveRows({}, first, end);
            m_rows.remove(first, end - first + 1);
            endRemoveRows();
            end = first - 1;
        }

        QSet<QString> shown;
        for (const Row &row : std::as_const(m_rows))
            shown.insert(row_roles::keyOf(row));
        for (int at = 0; at < rows.size(); ++at) {
            const QString key = row_roles::keyOf(rows.at(at));
            if (at < m_rows.size() && row_roles::keyOf(m_rows.at(at)) == key) {
                replace(at, std::move(rows[at]));
                continue;
            }
            int from = -1;
            if (shown.contains(key)) {
                for (int i = at + 1; i < m_rows.size() && from < 0; ++i) {
                    if (row_roles::keyOf(m_rows.at(i)) == key)
                        from = i;
                }
            }
            if (from >= 0) {
                beginMoveRows({}, from, from, {}, at);
                m_rows.move(from, at);
                endMoveRows();
                replace(at, std::move(rows[at]));
                continue;
            }
            // New rows side by side go in as one run.
            int last = at;
            while (last + 1 < rows.size() && !shown.contains(row_roles::keyOf(rows.at(last + 1))))
                ++last;
            beginInsertRows({}, at, last);
            for (int i = at; i <= last; ++i)
                m_rows.insert(i, std::move(rows[i]));
            endInsertRows();
            at = last;
        }
        // Left over only when a key came twice in the rows shown.
        if (m_rows.size() > rows.size()) {
            beginRemoveRows({}, int(rows.size()), int(m_rows.size()) - 1);
            m_rows.resize(rows.size());
            endRemoveRows();
        }
        if (m_rows.size() != before)
            Q_EMIT countChanged();
        return true;
    }

private:
    static bool sameKey(const Row &a, const Row &b)
    {
        return std::invoke(std::get<0>(Row::roles()).get, a) == std::invoke(std::get<0>(Row::roles()).get, b);
    }

    // The usual change (rows added, taken away or changed in one place, the rest where they
    // were) worked out by comparing keys from both ends, with no sets built; nothing when the
    // change is of another kind. Otherwise the changed state, as setRows().
    std::optional<bool> setRowsInOneRun(QList<Row> &rows)
    {
        const KeptRun kept = keptRun(m_rows, rows, &sameKey);
        const qsizetype head = kept.head;
        const qsizetype removed = m_rows.size() - head - kept.tail;
        const qsizetype added = rows.size() - head - kept.tail;
        if (removed > 0 && added > 0)
            return std::nullopt;

        bool changed = false;
        for (qsizetype i = 0; i < head; ++i)
            changed |= replace(int(i), std::move(rows[i]));
        if (removed > 0) {
            beginRemoveRows({}, int(head), int(head + removed - 1));
            m_rows.remove(head, removed);
            endRemoveRows();
        }
        if (added > 0) {
            beginInsertRows({}, int(head), int(head + added - 1));
            for (qsizetype i = head; i < head + added; ++i)
                m_rows.insert(i, std::move(rows[i]));
            endInsertRows();
        }
        for (qsizetype i = head + added; i < rows.size(); ++i)
            changed |= replace(int(i), std::move(rows[i]));
        if (removed > 0 || added > 0) {
            Q_EMIT countChanged();
            changed = true;
        }
        return changed;
    }

    // A changed row names the roles that changed, so a view updates only what shows them.
    bool replace(int at, Row row)
    {
        const Row &shown = m_rows.at(at);
        if (shown == row)
            return false;
        QList<int> roles;
        row_roles::forEach<Row>([&](int role, const auto &each) {
            if (!(std::invoke(each.get, shown) == std::invoke(each.get, row)))
                roles << Qt::UserRole + role;
        });
        m_rows[at] = std::move(row);
        const QModelIndex changed = index(at);
        Q_EMIT dataChanged(changed, changed, roles);
        return true;
    }

    QList<Row> m_rows;
};
