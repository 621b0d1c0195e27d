/*
 * Builds web addresses from the user settings and hands them to the desktop or to a replacement
 * opener. Each address is put together anew from the settings on every call, so a changed setting
 * counts at once. A missing required part gives an empty QUrl, which open() turns into false and
 * the menus use to disable their items.
 */
#include "KFWebPages.h"

#include "UserDefaults.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace KFWebPages {
namespace {
Opener& opener()
{
    // A function-local static is made on first use, so setOpener() works however early it is
    // called. An empty function means the desktop opens the address.
    static Opener o;
    return o;
}

QString setting(const QString& name)
{
    return UserDefaults::standard().stringForKey(settingsKey(name)).trimmed();
}

// The site with any trailing "/" removed; empty unless it is an http(s) address.
QString site(const QString& name)
{
    QString s = setting(name);
    // The paths added in address() begin with "/", so a slash left here would be doubled.
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    const QUrl u(s, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()
        || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")))
        return {};
    return s;
}

QString pathPart(const QString& value)
{
    // Encodes "/" and "?" too, so a value stays one path segment: "a/b" becomes "a%2Fb".
    return QString::fromUtf8(QUrl::toPercentEncoding(value));
}
} // namespace

QString settingsKey(const QString& name)
{
    return QStringLiteral("WebPages/") + name;
}

QUrl address(Page page)
{
    QString text;
    switch (page) {
    case Tutorial:
    case ProductSite: {
        const QString s = site(QStringLiteral("productSite"));
        if (s.isEmpty())
            return {};
        text = s + (page == Tutorial ? QStringLiteral("/video-clip/video-tutorial")
                                     : QStringLiteral("/video-clip"));
        break;
    }
    case Feedback:
    case Questions: {
        const QString s = site(QStringLiteral("feedbackSite"));
        const QString product = setting(QStringLiteral("feedbackProduct"));
        if (s.isEmpty() || product.isEmpty())
            return {};
        text = s + QStringLiteral("/products/") + pathPart(product)
               + (page == Questions ? QStringLiteral("/faqs-more?") : QStringLiteral("?"));
        break;
    }
    case CustomerService: {
        const QString s = site(QStringLiteral("customerServiceSite"));
        const QString key = setting(QStringLiteral("customerServiceKey"));
        // Only the site and the key are required; an empty qtype or group does not hold the page
        // back.
        if (s.isEmpty() || key.isEmpty())
            return {};
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("k"), key);
        q.addQueryItem(QStringLiteral("wp"), QStringLiteral("1"));
        q.addQueryItem(QStringLiteral("qtype"), setting(QStringLiteral("customerServiceQType")));
        q.addQueryItem(QStringLiteral("gid"), setting(QStringLiteral("customerServiceGroup")));
        q.addQueryItem(QStringLiteral("robotShuntSwitch"), QStringLiteral("1"));
        text = s + QStringLiteral("/client?") + q.toString(QUrl::FullyEncoded);
        break;
    }
    case Questionnaire: {
        const QString s = site(QStringLiteral("questionnaireSite"));
        const QString id = setting(QStringLiteral("questionnaireId"));
        const QString code = setting(QStringLiteral("questionnaireCode"));
        if (s.isEmpty() || id.isEmpty() || code.isEmpty())
            return {};
        text = s + QStringLiteral("/s2/") + pathPart(id) + QLatin1Char('/') + pathPart(code);
        break;
    }
    }
    // Strict parsing refuses a malformed result instead of repairing it, and callers then see the
    // same empty QUrl as for a page that is not set up.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

bool open(Page page)
{
    const QUrl url = address(page);
    if (url.isEmpty())
        return false;
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void setOpener(Opener o)
{
    opener() = std::move(o);
}

} // namespace KFWebPages
