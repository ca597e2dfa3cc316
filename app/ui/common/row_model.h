#pragma once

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

    void setRows(QList<Row> rows)
    {
        const qsizetype before = m_rows.size();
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
    }

private:
    void replace(int at, Row row)
    {
        if (m_rows.at(at) == row)
            return;
        m_rows[at] = std::move(row);
        const QModelIndex changed = index(at);
        Q_EMIT dataChanged(changed, changed);
    }

    QList<Row> m_rows;
};
