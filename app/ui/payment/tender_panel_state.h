#pragma once

#include "data/tender/tender_kind.h"
#include "data/tender/tender_settings.h"
#include "data/tender/tender_state.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What the payment column draws: the amount due now, cash suggestions, keypad, tender buttons,
// chips, split shares and undo, worked out from the payment's state and the tender settings the
// payment screen hands in. It keeps no payment state of its own; every press goes back out as a
// signal, and a control that is drawn without action sends nothing.
class TenderPanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Kind and Tone share value names: QML spells them TenderPanelState.Kind.Cash and so on.
    Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")
    Q_PROPERTY(QString keyed READ keyed WRITE setKeyed NOTIFY keyedChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)

    Q_PROPERTY(QString dueLabel READ dueLabel NOTIFY changed)
    Q_PROPERTY(QString dueText READ dueText NOTIFY changed)
    Q_PROPERTY(QString takingText READ takingText NOTIFY changed)
    Q_PROPERTY(qint64 dueMinor READ dueMinor NOTIFY changed)
    Q_PROPERTY(qint64 amountMinor READ amountMinor NOTIFY changed)
    Q_PROPERTY(bool dueEnabled READ dueEnabled NOTIFY changed)
    Q_PROPERTY(QVariantList cashChips READ cashChips NOTIFY changed)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)
    Q_PROPERTY(bool splitVisible READ splitVisible NOTIFY changed)
    Q_PROPERTY(QString splitLabel READ splitLabel NOTIFY changed)
    Q_PROPERTY(bool gratuityVisible READ gratuityVisible NOTIFY changed)
    Q_PROPERTY(QString gratuityLabel READ gratuityLabel NOTIFY changed)
    Q_PROPERTY(Tone gratuityTone READ gratuityTone NOTIFY changed)
    Q_PROPERTY(bool isSplit READ isSplit NOTIFY changed)
    Q_PROPERTY(QVariantList shareChips READ shareChips NOTIFY changed)
    Q_PROPERTY(bool undoVisible READ undoVisible NOTIFY changed)
    Q_PROPERTY(QString undoLabel READ undoLabel NOTIFY changed)

    Q_PROPERTY(int tenderButtonHeight READ tenderButtonHeight NOTIFY compactChanged)
    Q_PROPERTY(int keyPointSize READ keyPointSize NOTIFY compactChanged)
    Q_PROPERTY(qreal keyAspect READ keyAspect NOTIFY compactChanged)
    Q_PROPERTY(int spacing READ spacing NOTIFY compactChanged)

public:
    // QML's names of the tender buttons.
    enum class Kind { Cash, Card, ManualCard, GiftCard, Voucher, Deposit, Points };
    Q_ENUM(Kind)
    enum class Tone { Plain, Cash, Primary, Active, Done };
    Q_ENUM(Tone)

    // One chip of a row the panel lays out from a list.
    struct Chip
    {
        QString label;
        Tone tone = Tone::Plain;
        qint64 amountMinor = 0; // cash suggestions
        int index = 0;          // shares

        bool operator==(const Chip &other) const = default;
    };

    explicit TenderPanelState(QObject *parent = nullptr);

    static TenderKind tenderKind(Kind kind);

    // The keyed amount after one keypad key: "CL" empties it, a second "." is dropped, digits
    // are appended; any other text leaves it as it is.
    static QString applyKey(const QString &keyed, const QString &key);
    // Keyed text read as pounds, in whole pence (half a penny up); none unless it is a number
    // above 0 that pence can hold.
    static std::optional<qint64> keyedMinor(const QString &keyed);

    // The keypad's keys in grid order, three to a row.
    static QStringList keys();

    void setState(const TenderState &state);
    TenderState state() const { return m_state; }
    // A card payment whose outcome is unknown (0: none): Undo takes it off first.
    void setPendingCardMinor(qint64 amountMinor);
    void setSettings(const TenderSettings &settings);
    TenderSettings settings() const { return m_settings; }

    QString keyed() const { return m_keyed; }
    void setKeyed(const QString &keyed);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);

    QString dueLabel() const;
    QString dueText() const;
    // Empty while nothing is keyed.
    QString takingText() const;
    qint64 dueMinor() const { return m_state.dueNowMinor(); }
    // What the tender buttons and chips pass: the keyed amount, or the amount due now.
    qint64 amountMinor() const;
    // Whether the controls that take the amount due have something to take.
    bool dueEnabled() const { return dueMinor() >= 1; }
    bool tenderEnabled(Kind kind) const;

    QList<Chip> cashChipList() const;
    QVariantList cashChips() const;
    bool splitVisible() const { return m_settings.allowSplitBill(); }
    QString splitLabel() const;
    bool gratuityVisible() const { return m_settings.gratuityEnabled(); }
    QString gratuityLabel() const;
    Tone gratuityTone() const;
    bool isSplit() const { return m_state.isSplit(); }
    QList<Chip> shareChipList() const;
    QVariantList shareChips() const;
    bool undoVisible() const { return !m_state.tenders().isEmpty() || m_pendingCardMinor > 0; }
    QString undoLabel() const;

    int tenderButtonHeight() const { return m_compact ? 52 : 60; }
    int keyPointSize() const { return m_compact ? 17 : 19; }
    qreal keyAspect() const { return m_compact ? 2.1 : 1.9; }
    int spacing() const { return m_compact ? 6 : 10; }

    Q_INVOKABLE void pressKey(const QString &text);
    Q_INVOKABLE void pressTender(TenderPanelState::Kind kind);
    Q_INVOKABLE void pressCashChip(int index);
    Q_INVOKABLE void pressGratuity();
    Q_INVOKABLE void pressSplit();
    Q_INVOKABLE void pressShare(int index);
    Q_INVOKABLE void pressUnsplit();
    Q_INVOKABLE void pressUndo();
    Q_INVOKABLE void pressCustomer();
    Q_INVOKABLE void pressDiscount();

Q_SIGNALS:
    void changed();
    void keyedChanged();
    void compactChanged();

    void key(const QString &text);
    void tender(TenderKind kind, qint64 amountMinor);
    void gratuity();
    void split();
    void selectShare(int index);
    void unsplit();
    void undo();
    void customer();
    void discount();

private:
    TenderState m_state;
    qint64 m_pendingCardMinor = 0;
    TenderSettings m_settings;
    QString m_keyed;
    bool m_compact = false;
};
