#pragma once

#include "ui/common/row_model.h"
#include "ui/context/app_context.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class Clock;
class UrlLauncher;

// The About section's content: the maker's texts, the feature cards and the contact tiles, and
// the opening of a contact's link. A link that cannot be opened ends in message(), which carries
// the label and display text so staff can still read the number or address.
class AboutPageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the URL opener and the clock come from when none is given directly.
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(QString title READ titleText CONSTANT)
    Q_PROPERTY(QString tagline READ taglineText CONSTANT)
    Q_PROPERTY(QString heroLine READ heroLineText CONSTANT)
    Q_PROPERTY(QString whatHeading READ whatHeadingText CONSTANT)
    Q_PROPERTY(QString paragraph READ paragraphText CONSTANT)
    Q_PROPERTY(QString contactHeading READ contactHeadingText CONSTANT)
    // Rows of Feature.
    Q_PROPERTY(RowModelBase *features READ featureModel CONSTANT)
    // Rows of Contact.
    Q_PROPERTY(RowModelBase *contacts READ contactModel CONSTANT)
    // Carries the current year.
    Q_PROPERTY(QString footerNotice READ footerNotice NOTIFY footerNoticeChanged)

public:
    struct Feature
    {
        QString icon;
        QString title;
        QString text;

        static auto roles()
        {
            return std::tuple{rowRole("title", &Feature::title), rowRole("iconName", &Feature::icon),
                              rowRole("text", &Feature::text)};
        }
        bool operator==(const Feature &) const = default;
    };

    struct Contact
    {
        QString icon;
        QString label;
        QString displayText;
        QString link;
        std::optional<QRgb> color;

        // With no colour of its own a tile takes the primary colour (hasColor false).
        static auto roles()
        {
            return std::tuple{rowRole("label", &Contact::label), rowRole("iconName", &Contact::icon),
                              rowRole("displayText", &Contact::displayText), rowRole("link", &Contact::link),
                              rowRole("hasColor", [](const Contact &contact) { return contact.color.has_value(); }),
                              rowRole("color", [](const Contact &contact) {
                                  return contact.color ? QColor::fromRgba(*contact.color) : QColor();
                              })};
        }
        bool operator==(const Contact &) const = default;
    };

    static inline const QString title = QStringLiteral("TILOMA EPOS");
    static inline const QString tagline = QStringLiteral("Tills for busy counters, made in the UK by Tiloma.");
    static inline const QString heroLine = QStringLiteral(
        "Point of sale that never stops trading \u2014 offline-first, card-ready, and built for the counter.");
    static inline const QString whatHeading = QStringLiteral("What Tiloma does");
    static inline const QString contactHeading = QStringLiteral("Get in touch");

    static const QString &paragraph();
    static const QList<Feature> &features();
    static const QList<Contact> &contacts();

    explicit AboutPageController(QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);
    // Given directly, these win over the application context's.
    void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher);
    void setClock(const Clock *clock);

    QString titleText() const { return title; }
    QString taglineText() const { return tagline; }
    QString heroLineText() const { return heroLine; }
    QString whatHeadingText() const { return whatHeading; }
    QString paragraphText() const { return paragraph(); }
    QString contactHeadingText() const { return contactHeading; }
    RowModel<Feature> *featureModel() const { return m_features; }
    RowModel<Contact> *contactModel() const { return m_contacts; }
    QString footerNotice() const;

    // The text shown when a contact's link cannot be opened.
    static QString fallbackMessage(const Contact &contact);

    // Hands the contact's link to the URL opener; message() when it cannot open it.
    Q_INVOKABLE void open(int index);

Q_SIGNALS:
    void appContextChanged();
    void footerNoticeChanged();
    void message(const QString &text);

private:
    std::shared_ptr<UrlLauncher> urlLauncher() const;
    const Clock *clock() const;

    QPointer<AppContext> m_context;
    std::shared_ptr<UrlLauncher> m_launcher;
    const Clock *m_clock = nullptr;
    RowModel<Feature> *m_features;
    RowModel<Contact> *m_contacts;
};
