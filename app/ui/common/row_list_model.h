#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// A list for a view, one map of texts and flags per row, each row known by the value of its key
// field. setRows() works out what changed against the rows shown: rows added or taken away are
// inserted or removed, changed rows are reported as changed, so a view keeps the delegates of
// every other row (a reset would build all of them again).
class RowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen's controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // roles: the field names, which delegates read as required properties; key: the field
    // that tells rows apart.
    RowListModel(QList<QByteArray> roles, QByteArray key, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<QVariantMap> &rows() const { return m_rows; }
    // A field of a row; an invalid QVariant out of range.
    Q_INVOKABLE QVariant value(int row, const QString &field) const;

    void setRows(QList<QVariantMap> rows);

Q_SIGNALS:
    void countChanged();

private:
    QString keyOf(const QVariantMap &row) const { return row.value(m_keyName).toString(); }

    QList<QByteArray> m_roles;
    QString m_keyName;
    QList<QVariantMap> m_rows;
};
