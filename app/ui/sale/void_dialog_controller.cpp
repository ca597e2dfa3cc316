/*
 * Holds the void dialog's state: the choice and typed text set from QML combine in
 * confirmedReason(), and updateCanConfirm() emits canConfirmChanged() only when that result flips.
 * Reasons come from a VoidReasons source whose changed signal is relayed as reasonsChanged().
 */
#include "ui/sale/void_dialog_controller.h"

VoidDialogController::VoidDialogController(QObject *parent) : QObject(parent) {}

void VoidDialogController::setSource(VoidReasons *source)
{
    if (m_source == source)
        return;
    // The old source's changes must no longer reach this dialog.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &VoidReasons::changed, this, &VoidDialogController::reasonsChanged);
    Q_EMIT sourceChanged();
    // Swapping sources changes the list even when the new one emits nothing.
    Q_EMIT reasonsChanged();
}

QStringList VoidDialogController::reasons() const
{
    QStringList offered = m_source ? m_source->reasons() : QStringList();
    // The row "Other reason…" stands for a listed "Other": one of them is offered, the one that
    // lets staff say what the reason was.
    offered.removeIf([](const QString &reason) {
        // For example " other " or "OTHER" is removed too.
        return reason.trimmed().compare(QLatin1String("Other"), Qt::CaseInsensitive) == 0;
    });
    return offered;
}

void VoidDialogController::setTypedText(const QString &text)
{
    if (m_typed == text)
        return;
    m_typed = text;
    Q_EMIT typedTextChanged();
    updateCanConfirm();
}

bool VoidDialogController::canConfirm() const
{
    return confirmedReason().has_value();
}

std::optional<QString> VoidDialogController::confirmedReason() const
{
    if (!m_choice)
        return std::nullopt;
    // A listed reason is returned exactly as listed.
    if (*m_choice != customChoice)
        return m_choice;
    // For example "  spilt drink " confirms "spilt drink"; only spaces confirm nothing.
    const QString typed = m_typed.trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    return typed;
}

void VoidDialogController::select(const QString &value)
{
    // A reason no longer in the current list cannot be selected.
    if (value != customChoice && !reasons().contains(value))
        return;
    if (m_choice == value)
        return;
    m_choice = value;
    Q_EMIT choiceChanged();
    updateCanConfirm();
}

void VoidDialogController::reset()
{
    const bool hadChoice = m_choice.has_value();
    m_choice.reset();
    if (hadChoice)
        Q_EMIT choiceChanged();
    if (!m_typed.isEmpty()) {
        m_typed.clear();
        Q_EMIT typedTextChanged();
    }
    updateCanConfirm();
    // Each opening asks the source for its list again.
    if (m_source)
        m_source->watch();
}

void VoidDialogController::updateCanConfirm()
{
    const bool can = canConfirm();
    if (can == m_canConfirm)
        return;
    m_canConfirm = can;
    Q_EMIT canConfirmChanged();
}
