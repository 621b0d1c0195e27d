// material-server: a local material server for the editor's library.
//
//   material-server --catalogue DIR [--port N] [--test-routes]
//
// Binds to 127.0.0.1 only. --port 0 (the default) picks a free port. The first line
// on standard output is "listening on http://127.0.0.1:PORT". The catalogue folder is
// made by scripts/make-sample-catalogue (see Catalogue.h for its layout).
//
// Requests (POST, form-encoded fields):
//   /api/v2/category  type, version            -> categories of a material type
//   /api/v2/material  type, category_id, version -> items of a category (all items
//                                                  without category_id or for pid 0)
//   /api/v1/typedata  type                     -> music or sound-effect categories
//   /api/v1/appdata   type, category           -> music or sound-effect items
//   GET /files/...                             -> thumbnails and packages
// Every reply is {"code", "msg", "data"}; code 0 is success.
//
// --test-routes adds replies that misbehave on purpose, for the client's tests:
//   /test/envelope?code=N&msg=T  an envelope with that code; ?nocode=1 leaves "code" out
//   /test/array, /test/scalar, /test/notjson, /test/empty   bodies that are no envelope
//   /test/slow?ms=N              answers after N ms
//   /test/truncated/pack.zip     announces 100000 bytes, sends 1000, closes
//   /test/hits?path=P            how often GET P was served
//   /test/echo                   an envelope whose "data" holds the request's fields
//                                and its Accept-Language header
//   /files/...?delay_ms=N        the file, after N ms
//   GET /test/requests           the API requests served so far, in order: path and fields
//   POST /test/requests/clear    forgets them
//   POST /test/fail?type=T&category=ID   later item requests of that category answer code 500
//                                (an empty category stops the failing)
//   POST /test/mode?mode=M&msg=T every later API request misbehaves as M tells (an empty
//                                mode ends it): "notjson" a body that is no JSON, "error" an
//                                envelope with code 503 and msg T, "status" HTTP 500 with
//                                such an envelope, "drop" the connection closes in the middle
//                                of the reply, "hang" no answer for a minute
//   GET /test/cut/REL?fraction=F the first fraction F (0.5 unless given) of the catalogue
//                                file REL, sent without a length; then the connection closes
#include "Catalogue.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {
void usage()
{
    std::cerr << "usage: material-server --catalogue DIR [--port N] [--test-routes]\n";
}

std::string baseOf(const httplib::Request& req, int port)
{
    std::string host = req.get_header_value("Host");
    if (host.empty())
        host = "127.0.0.1:" + std::to_string(port);
    return "http://" + host;
}

void reply(httplib::Response& res, const nlohmann::json& body)
{
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void reply(httplib::Response& res, std::string body)
{
    res.set_content(std::move(body), "application/json; charset=utf-8");
}

int clampMs(const std::string& text)
{
    int ms = std::atoi(text.c_str());
    return ms < 0 ? 0 : (ms > 120000 ? 120000 : ms);
}
} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    std::string catalogueDir;
    bool testRoutes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (a == "--catalogue" && i + 1 < argc)
            catalogueDir = argv[++i];
        else if (a == "--test-routes")
            testRoutes = true;
        else {
            usage();
            return a == "--help" ? 0 : 2;
        }
    }
    if (catalogueDir.empty() || !std::filesystem::is_directory(catalogueDir)) {
        std::cerr << "material-server: no catalogue folder\n";
        usage();
        return 2;
    }
    const Catalogue catalogue(std::filesystem::absolute(catalogueDir));

    httplib::Server server;
    std::mutex hitsLock;
    std::map<std::string, int> hits;

    // The request log and the failing category of the test routes.
    std::mutex logLock;
    nlohmann::json requestLog = nlohmann::json::array();
    std::string failType, failCategory;
    std::string apiMode, apiModeMsg;  // how API requests misbehave (test routes)
    // Logs an API request; true when it must fail.
    auto served = [&](const httplib::Request& req, const std::string& categoryField) {
        if (!testRoutes)
            return false;
        std::lock_guard<std::mutex> lock(logLock);
        nlohmann::json fields = nlohmann::json::object();
        for (const auto& [k, v] : req.params)
            fields[k] = v;
        requestLog.push_back({{"path", req.path}, {"fields", fields}});
        return !categoryField.empty() && !failCategory.empty() && req.get_param_value("type") == failType
               && req.get_param_value(categoryField.c_str()) == failCategory;
    };
    server.Post("/api/v2/category", [&](const httplib::Request& req, httplib::Response& res) {
        served(req, "");
        reply(res, catalogue.categoryReply(req.get_param_value("type")));
    });
    server.Post("/api/v2/material", [&](const httplib::Request& req, httplib::Response& res) {
        if (served(req, "category_id"))
            return reply(res, envelope(500, "failing on purpose", nullptr));
        reply(res, catalogue.materialReply(req.get_param_value("type"), req.get_param_value("category_id"),
                                           req.has_param("category_id"), baseOf(req, port)));
    });
    server.Post("/api/v1/typedata", [&](const httplib::Request& req, httplib::Response& res) {
        served(req, "");
        reply(res, catalogue.musicCategoryReply(req.get_param_value("type")));
    });
    server.Post("/api/v1/appdata", [&](const httplib::Request& req, httplib::Response& res) {
        if (served(req, "category"))
            return reply(res, envelope(500, "failing on purpose", nullptr));
        reply(res, catalogue.musicItemReply(req.get_param_value("type"), req.get_param_value("category"),
                                            baseOf(req, port)));
    });
    if (!server.set_mount_point("/files", catalogue.root().string())) {
        std::cerr << "material-server: cannot serve " << catalogue.root() << "\n";
        return 2;
    }

    if (testRoutes) {
        server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
            if (req.path.rfind("/api/", 0) == 0) {
                std::string mode, msg;
                {
                    std::lock_guard<std::mutex> lock(logLock);
                    mode = apiMode;
                    msg = apiModeMsg;
                }
                if (mode.empty())
                    return httplib::Server::HandlerResponse::Unhandled;
                if (mode == "notjson") {
                    res.set_content("<html><body>Bad gateway</body></html>", "text/html");
                } else if (mode == "error") {
                    reply(res, envelope(503, msg, nullptr));
                } else if (mode == "status") {
                    res.status = 500;
                    reply(res, envelope(500, msg, nullptr));
                } else if (mode == "drop") {
                    const std::string part = "{\"code\": 0, \"msg\": \"ok\", \"data\": [";
                    res.set_content_provider(4096, "application/json", [part](size_t offset, size_t, httplib::DataSink& sink) {
                        if (offset > 0)
                            return false;  // the connection ends in the middle of the reply
                        sink.write(part.data(), part.size());
                        return true;
                    });
                } else if (mode == "hang") {
                    std::this_thread::sleep_for(std::chrono::seconds(60));
                    reply(res, envelope(0, "late", nlohmann::json::array()));
                } else {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.path.rfind("/files/", 0) == 0) {
                {
                    std::lock_guard<std::mutex> lock(hitsLock);
                    ++hits[req.path];
                }
                if (req.has_param("delay_ms"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(clampMs(req.get_param_value("delay_ms"))));
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        auto envelopeRoute = [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json body{{"msg", req.has_param("msg") ? req.get_param_value("msg") : "ok"},
                                {"data", nlohmann::json::array({1, 2})}};
            if (!req.has_param("nocode"))
                body["code"] = std::atoi(req.get_param_value("code").c_str());
            reply(res, body);
        };
        server.Post("/test/envelope", envelopeRoute);
        server.Get("/test/envelope", envelopeRoute);
        server.Post("/test/array", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[1,2,3]", "application/json");
        });
        server.Post("/test/scalar", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("42", "application/json");
        });
        server.Post("/test/notjson", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>not json</html>", "text/html");
        });
        server.Post("/test/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "application/json");
        });
        auto slow = [](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(clampMs(req.get_param_value("ms"))));
            reply(res, envelope(0, "slow", nlohmann::json::array()));
        };
        server.Post("/test/slow", slow);
        server.Get("/test/slow", slow);
        server.Get("/test/truncated/pack.zip", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/zip",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset >= 1000)
                                             return false;  // stop short of the announced length
                                         const std::string chunk(1000, 'x');
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                     });
        });
        server.Post("/test/echo", [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json fields = nlohmann::json::object();
            for (const auto& [k, v] : req.params)
                fields[k] = v;
            reply(res, envelope(0, "echo",
                                nlohmann::json{{"fields", fields},
                                               {"accept_language", req.get_header_value("Accept-Language")}}));
        });
        server.Get("/test/requests", [&](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(logLock);
            reply(res, nlohmann::json{{"requests", requestLog}});
        });
        server.Post("/test/requests/clear", [&](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(logLock);
            requestLog = nlohmann::json::array();
            reply(res, envelope(0, "ok", nullptr));
        });
        server.Post("/test/fail", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(logLock);
            failType = req.get_param_value("type");
            failCategory = req.get_param_value("category");
            reply(res, envelope(0, "ok", nullptr));
        });
        server.Post("/test/mode", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(logLock);
            apiMode = req.get_param_value("mode");
            apiModeMsg = req.get_param_value("msg");
            reply(res, envelope(0, "ok", nullptr));
        });
        server.Get(R"(/test/cut/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
            const std::filesystem::path file = catalogue.root() / std::filesystem::path(req.matches[1].str()).relative_path();
            std::error_code ec;
            const auto canonical = std::filesystem::weakly_canonical(file, ec);
            const std::string root = std::filesystem::weakly_canonical(catalogue.root(), ec).string() + "/";
            std::ifstream in(canonical, std::ios::binary);
            if (canonical.string().rfind(root, 0) != 0 || !in) {
                res.status = 404;
                return;
            }
            auto half = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            const double fraction = req.has_param("fraction") ? std::atof(req.get_param_value("fraction").c_str()) : 0.5;
            half->resize(size_t(double(half->size()) * std::clamp(fraction, 0.0, 1.0)));
            res.set_content_provider("application/octet-stream", [half](size_t offset, httplib::DataSink& sink) {
                if (offset < half->size())
                    sink.write(half->data() + offset, half->size() - offset);
                sink.done();
                return true;
            });
        });
        server.Get("/test/hits", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(hitsLock);
            reply(res, nlohmann::json{{"hits", hits[req.get_param_value("path")]}});
        });
    }

    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "material-server: cannot bind 127.0.0.1:" << port << "\n";
        return 1;
    }
    port = bound;
    std::printf("listening on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
