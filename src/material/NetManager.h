#pragma once
// The one HTTP connection of the editor: requests with the code/message/data reply
// envelope, the list of running requests, and file downloads into a folder.
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Codes the failure handler receives for failures that are not the server's own.
enum NetErrorCode : int64_t {
    NetErrorUnknown = -1,
    NetErrorCancelled = -999,
    NetErrorTimedOut = -1001,
    NetErrorCannotConnect = -1004,
    NetErrorBadReply = -1011,     // a body that is not JSON, or not a JSON object where the envelope is read
    NetErrorNoServer = -1100,     // no material server is set
};

class NetManager {
public:
    enum Method : unsigned { MethodGET = 0, MethodPOST = 1 };

    // The reply is the handler's own: it may keep it without a copy.
    using SuccessBlock = std::function<void(nlohmann::json reply)>;
    using FailureBlock = std::function<void(int64_t code, const QString& message)>;
    using TaskSuccessBlock = std::function<void(QNetworkReply* task, nlohmann::json reply)>;
    using TaskFailureBlock = std::function<void(QNetworkReply* task, int64_t code, const QString& message)>;
    // Bytes received so far and the expected total (-1 while unknown).
    using ProgressBlock = std::function<void(int64_t received, int64_t total)>;
    // The local path of a download; called when the transfer ends, also when it failed.
    using DownloadSuccessBlock = std::function<void(const QString& path)>;
    // The local path and whether the file there is the complete, new download.
    using DownloadDoneBlock = std::function<void(const QString& path, bool ok, const QString& error)>;
    // How a download ended.
    struct DownloadResult {
        QString path;            // the planned local path (empty when the name was refused)
        bool ok = false;         // the file there is the complete, new download
        QString error;           // why not, when not ok
        QString serverMessage;   // the "msg" of an error reply's envelope, when it sent one
        bool lengthAnnounced = false;  // the server said how long the file is (and it was)
    };
    using DownloadResultBlock = std::function<void(const DownloadResult& result)>;

    // The connection object, created on first use in the application's main thread.
    static QNetworkAccessManager* session();
    // A copy of the list of running requests (downloads are not in it).
    static QList<QNetworkReply*> allSessionTask();

    // Header fields (value for key) of every later request. "Accept-Language: zh-CN"
    // is always sent.
    static void setHeader(const QMap<QString, QString>& headers);
    // Time a transfer may go without any data before it fails; 15 s unless changed.
    static void setRequestTimeout(int milliseconds);
    static int requestTimeout();

    // One request with the reply envelope: a reply whose "code" is not 0 goes to the
    // failure handler with that code and "msg"; a missing code counts as 0 and the whole
    // reply goes to the success handler. Transport failures, non-2xx replies, bodies that
    // are not JSON objects and time-outs go to the failure handler. Handlers run on the
    // main thread. A method other than GET or POST sends nothing and calls no handler.
    // The body is gathered as it arrives and parsed off the main thread; with a
    // listLimit above 0 only the first listLimit entries of the reply's "data" array
    // are kept (kListTotalKey then says how many it held), so that no reply a server
    // sends can fill the memory with records. A body past maxReplySize() fails.
    static void httpWithMethod(unsigned method, const QString& url, const QVariantMap& parameters,
                               SuccessBlock success, FailureBlock failure, qsizetype listLimit = 0);
    static void getWithURL(const QString& url, const QVariantMap& parameters, SuccessBlock success,
                           FailureBlock failure);
    static void postWithURL(const QString& url, const QVariantMap& parameters, SuccessBlock success,
                            FailureBlock failure);
    // Creates, starts and lists one request; its success handler gets any parsed JSON
    // value. Returns null (and sends nothing) for an unknown method. Main thread only.
    // The largest reply body a request takes: 256 MiB unless set otherwise (a catalogue
    // of 100,000 items is about 60 MB).
    static qint64 maxReplySize();
    // The task stays alive until its handler has run.
    static QNetworkReply* dataTaskWithHTTPMethod(unsigned method, const QString& url,
                                                 const QVariantMap& parameters, TaskSuccessBlock success,
                                                 TaskFailureBlock failure, qsizetype listLimit = 0);

    // The member of a reply cut to its list limit that says how many entries its "data"
    // held; absent in a reply kept whole.
    static constexpr const char* kListTotalKey = "rw_list_total";
    // That number, or 0 for a reply kept whole.
    static int64_t listTotal(const nlohmann::json& reply);
    // The JSON text parsed, keeping only the first listLimit entries of the "data" array
    // of a top-level object when listLimit is above 0 (and noting the count as above);
    // a discarded value when the text is not JSON.
    static nlohmann::json parseJson(const QByteArray& text, qsizetype listLimit = 0);

    // Cancels every running request, in list order, and empties the list. The failure
    // handlers of the cancelled requests get NetErrorCancelled.
    static void cancelAllRequest();
    // Cancels the first running request whose address begins with the prefix; an
    // empty prefix does nothing.
    static void cancelRequestWithURL(const QString& prefix);

    // Downloads one file into the folder as fileName + "." + the extension of the
    // address (the part before the first "?"). The bytes go to a temporary file in the
    // folder that replaces the target only after a complete 2xx transfer; on failure the
    // temporary file is removed and an existing target is left as it was. A request for a
    // path whose download is running joins that download instead of writing again. The
    // success handler always gets the planned path (the empty text when the file name
    // could leave the folder or the folder is missing). A transfer that brings more than
    // its announced length, or more than maxDownloadSize(), is ended and fails. May be
    // called from any thread; handlers run on the main thread.
    // The largest file a download may bring (material packages are far smaller):
    // 2 GiB unless set otherwise (tests set a small one).
    static qint64 maxDownloadSize();
    static void setMaxDownloadSize(qint64 bytes);
    static void downWithUrl(const QString& url, const QString& filePath, const QString& fileName,
                            ProgressBlock progress, DownloadSuccessBlock success);
    static void downWithUrl(const QString& url, const QString& filePath, const QString& fileName,
                            DownloadSuccessBlock success);
    // The same download, telling the caller whether it succeeded.
    static void downloadFile(const QString& url, const QString& filePath, const QString& fileName,
                             ProgressBlock progress, DownloadDoneBlock done);
    // The same download with all the caller may want to tell the user.
    static void download(const QString& url, const QString& filePath, const QString& fileName,
                         ProgressBlock progress, DownloadResultBlock done);
    // The "msg" of a reply body that is an envelope, or empty.
    static QString envelopeMessage(const QByteArray& body);
    // The local path a download of the address would be stored at.
    static QString localPathForDownload(const QString& url, const QString& filePath, const QString& fileName);
    // Whether a download into the path is running now.
    static bool isDownloading(const QString& path);
};
