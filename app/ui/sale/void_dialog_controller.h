#pragma once

#include "ui/context/void_reasons.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The rules of the void dialog: the reasons on offer (only the typed reason until the list has
// arrived), the selected choice, the typed reason, when "Void" may be pressed and the reason it
// confirms.
class VoidDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the reasons come from; asked for its list by reset().
    Q_PROPERTY(VoidReasons *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QStringList reasons READ reasons NOTIFY reasonsChanged)
    // The selected reason, or customChoice; "" while nothing is selected.
    Q_PROPERTY(QString choice READ choice NOTIFY choiceChanged)
    Q_PROPERTY(bool hasChoice READ hasChoice NOTIFY choiceChanged)
    Q_PROPERTY(bool customSelected READ isCustomSelected NOTIFY choiceChanged)
    Q_PROPERTY(QString typedText READ typedText WRITE setTypedText NOTIFY typedTextChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString bodyText READ bodyText CONSTANT)
    Q_PROPERTY(QString customChoice READ customChoiceValue CONSTANT)
    Q_PROPERTY(QString customLabel READ customLabelText CONSTANT)
    Q_PROPERTY(QString customHint READ customHintText CONSTANT)

public:
    static inline const QString customChoice = QStringLiteral("__custom__");
    static inline const QString title = QStringLiteral("Void this sale?");
    static inline const QString body =
        QStringLiteral("This clears the whole bill. Choose a reason \u2014 it is recorded against the terminal.");
    static inline const QString customLabel = QStringLiteral("Other reason\u2026");
    static inline const QString customHint = QStringLiteral("Type the reason");

    explicit VoidDialogController(QObject *parent = nullptr);

    VoidReasons *source() const { return m_source; }
    void setSource(VoidReasons *source);

    QStringList reasons() const;
    QString choice() const { return m_choice.value_or(QString()); }
    bool hasChoice() const { return m_choice.has_value(); }
    bool isCustomSelected() const { return m_choice == customChoice; }
    QString typedText() const { return m_typed; }
    void setTypedText(const QString &text);
    bool canConfirm() const;
    // The reason "Void" closes with: the selected reason, or the typed one trimmed; none while
    // "Void" is disabled.
    std::optional<QString> confirmedReason() const;
    // The same for QML: "" while "Void" is disabled.
    Q_INVOKABLE QString confirmedReasonText() const { return confirmedReason().value_or(QString()); }

    QString titleText() const { return title; }
    QString bodyText() const { return body; }
    QString customChoiceValue() const { return customChoice; }
    QString customLabelText() const { return customLabel; }
    QString customHintText() const { return customHint; }

    // A reason of the list or customChoice; anything else is ignored.
    Q_INVOKABLE void select(const QString &value);
    // The dialog opens: nothing selected, nothing typed, and the reasons asked for.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void sourceChanged();
    void reasonsChanged();
    void choiceChanged();
    void typedTextChanged();
    void canConfirmChanged();

private:
    void updateCanConfirm();

    QPointer<VoidReasons> m_source;
    std::optional<QString> m_choice;
    QString m_typed;
    bool m_canConfirm = false;
};
