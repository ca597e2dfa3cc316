#pragma once

#include <QString>
#include <optional>

// Text from the back office or the card provider as the till shows and prints it. Control
// characters are taken out (they draw as boxes) and so are bidirectional embeddings, overrides
// and isolates (they can turn "9.99" into "99.9"); the marks (LRM, RLM, ALM) stay, as they
// reorder nothing. A text longer than a receipt can hold is cut, the last character an ellipsis.
namespace server_text {

// Names, labels, reasons and error texts.
inline constexpr qsizetype kMaxLength = 200;
// Notes a venue writes for its receipts, which may run over a few lines.
inline constexpr qsizetype kMaxNoteLength = 1000;

// One line: every run of line breaks and tabs becomes one space.
QString line(const QString &text, qsizetype maxLength = kMaxLength);
std::optional<QString> line(const std::optional<QString> &text, qsizetype maxLength = kMaxLength);

// Line breaks (CR-LF, CR, LF and their kin) kept, each as one "\n"; a tab becomes a space.
QString lines(const QString &text, qsizetype maxLength = kMaxLength);
std::optional<QString> lines(const std::optional<QString> &text, qsizetype maxLength = kMaxLength);

// At most maxLength UTF-16 units, cut where a character ends (never inside a surrogate pair, an
// accent's cluster or an emoji sequence) and ended by "…"; a shorter text is returned as it is.
QString cut(const QString &text, qsizetype maxLength);

} // namespace server_text
