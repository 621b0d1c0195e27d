#pragma once
// The render command: a saved project rendered to a file without any window, as the
// export dialog renders it, and parts of one render put together again.
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The command's messages (its translation context).
class RenderCommand
{
    Q_DECLARE_TR_FUNCTIONS(RenderCommand)
public:
    // Exit statuses, as --help and the README list them.
    enum Status {
        Done = 0,
        Failed = 1,        // the render failed for another reason (settings refused, …)
        Usage = 2,         // bad usage
        ProjectRefused = 3,// the project cannot be read or is refused
        SourcesMissing = 4,// sources missing or unreadable (without --allow-missing)
        OutputFailed = 5,  // the output cannot be written (no space, denied)
        Interrupted = 130, // SIGINT (SIGTERM: 143)
    };

    static QString helpText();
    static QString versionText();
    // Why the output was not written, and what became of `output`: a file
    // there is kept as it was (a render replaces it only when complete).
    static QString outputNotWritten(const QString& reason, const QString& output);
};

enum class ProgressStyle { Auto, Terminal, Plain, Json, None };

struct RenderOptions {
    QString project;
    QString output;
    QString size;              // "WxH", empty for the dialog's default
    QString fps, videoKbps, audioKbps;
    std::optional<int64_t> from, to; // microseconds
    int segmentK = 0, segmentN = 0;
    bool audioOnly = false;
    bool allowMissing = false;
    bool resume = false;       // keep OUTPUT when it already holds this very part
    bool check = false;        // read and build the project, check the span and sources, write nothing
    ProgressStyle progress = ProgressStyle::Auto;
    // --join: the output, then the picture parts in order, the sound last.
    bool join = false;
    QStringList parts;
};

// Reads the arguments (without the program's name). An empty text on success,
// otherwise why they are refused; help or version set when asked for.
QString parseRenderOptions(const QStringList& args, RenderOptions* options, bool* help, bool* version);

// Messages on standard error, in the order they come: a line (and one indented line per
// item), or one JSON object ("event": "message") once setJsonMessages(true).
void renderMessage(const QString& text, const QStringList& items = {});
void setJsonMessages(bool on);
// One JSON object as a line on standard error.
void renderJsonLine(const class QJsonObject& o);

// The progress style a run uses (Auto: the terminal's line on one, plain lines otherwise);
// the messages follow it.
ProgressStyle settleProgressStyle(ProgressStyle asked);

// Tells how a run ended and answers its status: a message with its items, or for json
// one object of the end ("done" or "end", with the status).
int renderEnding(const RenderOptions& o, int status, const QString& message, const QStringList& items = {});

// Renders the project; answers the exit status.
int runRender(const RenderOptions& options);

// Puts the parts together by stream copy; answers the exit status.
int runJoin(const RenderOptions& options);
