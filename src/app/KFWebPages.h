#pragma once
// The web pages the title bar's more menu and the Help menu open. Their
// addresses are kept in the user settings (group "WebPages"), empty by
// default; a page whose address is incomplete is not offered (its menu item
// is disabled). Only http and https addresses are opened.
//
//   productSite                          tutorial  <site>/video-clip/video-tutorial
//                                        product   <site>/video-clip
//   feedbackSite, feedbackProduct        feedback  <site>/products/<product>?
//                                        questions <site>/products/<product>/faqs-more?
//   customerServiceSite, customerServiceKey, customerServiceQType, customerServiceGroup
//        <site>/client?k=<key>&wp=1&qtype=<qtype>&gid=<group>&robotShuntSwitch=1
//   questionnaireSite, questionnaireId, questionnaireCode
//        <site>/s2/<id>/<code>

#include <QString>
#include <QUrl>

#include <functional>

namespace KFWebPages {

enum Page { Tutorial, ProductSite, Questions, CustomerService, Feedback, Questionnaire };

// "WebPages/<name>"
QString settingsKey(const QString& name);
// The page's address from the settings; an empty QUrl when it is not set up.
QUrl address(Page page);
// Opens the page in the desktop's browser; false when it has no address or
// the desktop could not open it.
bool open(Page page);

// What opens an address (QDesktopServices::openUrl unless replaced, for tests).
using Opener = std::function<bool(const QUrl&)>;
void setOpener(Opener opener);

} // namespace KFWebPages
