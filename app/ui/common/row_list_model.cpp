/*
 * A list model of QVariantMap rows whose roles are the given field names, numbered from
 * Qt::UserRole. setRows replaces only the rows between the matching ends, so views keep their
 * other delegates.
 */
#include "ui/common/row_list_model.h"

RowListModel::RowListModel(QList<QByteArray> roles, QByteArray key, QObject *parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_keyName(QString::fromUtf8(key))
{
}

int RowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    // Role Qt::UserRole + n reads field n of the row's map. Other roles and out-of-range rows give
    // an invalid QVariant.
    const int field = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= m_rows.size() || field < 0 || field >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromUtf8(m_roles.at(field)));
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + i, m_roles.at(i));
    return names;
}

QVariant RowListModel::value(int row, const QString &field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(field);
}

void RowListModel::setRows(QList<QVariantMap> rows)
{
    const int before = int(m_rows.size());
    // The rows both lists start and end with, by key; only what lies between is replaced.
    int head = 0;
    // Compares rows through keyOf. For example, keys a,b,c,d becoming a,x,d give head 1 and tail
    // 1, so b and c are removed and x is inserted at row 1.
    while (head < m_rows.size() && head < rows.size() && keyOf(m_rows.at(head)) == keyOf(rows.at(head)))
        ++head;
    int tail = 0;
    // Limited to what lies after the head, so no row is counted in both runs. For example, a,a
    // becoming a gives head 1 and tail 0.
    while (tail < m_rows.size() - head && tail < rows.size() - head
           && keyOf(m_rows.at(m_rows.size() - 1 - tail)) == keyOf(rows.at(rows.size() - 1 - tail)))
        ++tail;

    const int oldMiddle = int(m_rows.size()) - head - tail;
    const int newMiddle = int(rows.size()) - head - tail;
    if (oldMiddle > 0) {
        beginRemoveRows({}, head, head + oldMiddle - 1);
        m_rows.remove(head, oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, head, head + newMiddle - 1);
        for (int i = 0; i < newMiddle; ++i)
            m_rows.insert(head + i, rows.at(head + i));
        endInsertRows();
    }
    // The kept rows: report each one whose fields changed.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i >= head && i < head + newMiddle)
            continue;
        if (m_rows.at(i) != rows.at(i)) {
            m_rows[i] = rows.at(i);
            const QModelIndex at = index(i);
            Q_EMIT dataChanged(at, at);
        }
    }
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}
