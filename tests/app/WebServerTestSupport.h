/*
 * The constructor writes the Python script to a temporary folder, has openssl make a key and
 * certificate, starts the script and waits for the file in which it reports its ports. Those ports
 * feed the URL helpers, and Running tells from them whether the start succeeded. The folder is
 * shared by both processes: a test puts files to serve under Files(), finds FTP uploads there and
 * reads the commands received through FtpLog. The destructor stops the process before it deletes
 * the folder.
 */
#pragma once
// Test support of the web clients: a Python server on loopback started by the
// test in a folder of its own, serving HTTPS with a self-signed certificate
// made for the run, plain HTTP and a small passive FTP, each on a free port.
// The routes of the script are what the tests ask of a server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace tarvo::test {

// Binding to port 0 lets the system choose a free port. Some routes exist for awkward replies:
// /unsized sends no Content-Length, so closing the connection marks the end of the body; /loop
// redirects to itself without end; /slow announces 100 bytes, sends 3 and then sleeps 4 s, which a
// client with a shorter timeout sees as a stall. PASV splits the data port into two bytes: 50000
// is sent as 195,80, since 195 * 256 + 80 = 50000. The data listener takes one connection per
// STOR, so each upload needs its own EPSV or PASV.
inline const char* WebServerSource = R"PY(
import http.server, os, socket, socketserver, ssl, sys, threading, time, urllib.parse

root = sys.argv[1]
files = os.path.join(root, "files")
os.makedirs(files, exist_ok=True)

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def send(self, code, body, ctype="text/plain", length=True):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        if length: self.send_header("Content-Length", str(len(body)))
        else: self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        u = urllib.parse.urlparse(self.path)
        q = urllib.parse.parse_qs(u.query)
        if u.path == "/text": return self.send(200, b"  hello world \n")
        if u.path == "/query": return self.send(200, u.query.encode())
        if u.path == "/big": return self.send(200, b"x" * int(q["n"][0]))
        if u.path == "/unsized":
            self.close_connection = True
            return self.send(200, b"y" * int(q["n"][0]), length=False)
        if u.path == "/to":
            self.send_response(302); self.send_header("Location", q["u"][0])
            self.send_header("Content-Length", "0"); self.end_headers(); return
        if u.path == "/loop":
            self.send_response(302); self.send_header("Location", "/loop")
            self.send_header("Content-Length", "0"); self.end_headers(); return
        if u.path == "/slow":
            self.send_response(200); self.send_header("Content-Length", "100"); self.end_headers()
            self.wfile.write(b"abc"); self.wfile.flush(); time.sleep(4); return
        if u.path.startswith("/files/"):
            p = os.path.join(files, os.path.basename(u.path))
            if os.path.isfile(p): return self.send(200, open(p, "rb").read(), "application/octet-stream")
        return self.send(404, b"not found")
    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        self.handle_post(body)
    def handle_post(self, body):
        return self.send(200, self.headers.get("Content-Type", "").encode() + b"\n" + body)

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

def start_http(tls):
    s = Server(("127.0.0.1", 0), Handler)
    if tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(root, "cert.pem"), os.path.join(root, "key.pem"))
        s.socket = ctx.wrap_socket(s.socket, server_side=True)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    return s.server_address[1]

def ftp_session(c):
    f = c.makefile("rwb", buffering=0)
    def reply(t): f.write((t + "\r\n").encode())
    log = open(os.path.join(root, "ftp.log"), "a")
    reply("220 ready")
    cwd = ""; data = None
    while True:
        line = f.readline()
        if not line: return
        cmd = line.decode().strip(); log.write(cmd + "\n"); log.flush()
        verb, _, arg = cmd.partition(" ")
        verb = verb.upper()
        if verb == "USER": reply("331 password")
        elif verb == "PASS": reply("230 in" if arg == "secret" else "530 no")
        elif verb == "PWD": reply('257 "/"')
        elif verb == "TYPE": reply("200 type")
        elif verb == "CWD":
            cwd = "" if arg == "/" else os.path.join(cwd, arg)
            os.makedirs(os.path.join(files, cwd), exist_ok=True); reply("250 ok")
        elif verb == "MKD": os.makedirs(os.path.join(files, cwd, arg), exist_ok=True); reply("257 made")
        elif verb in ("EPSV", "PASV"):
            data = socket.socket(); data.bind(("127.0.0.1", 0)); data.listen(1)
            p = data.getsockname()[1]
            if verb == "EPSV": reply("229 passive (|||%d|)" % p)
            else: reply("227 passive (127,0,0,1,%d,%d)" % (p >> 8, p & 255))
        elif verb == "STOR":
            reply("150 go"); d, _ = data.accept(); chunks = []
            while True:
                b = d.recv(65536)
                if not b: break
                chunks.append(b)
            d.close(); data.close()
            open(os.path.join(files, cwd, os.path.basename(arg)), "wb").write(b"".join(chunks))
            reply("226 stored")
        elif verb == "QUIT": reply("221 bye"); return
        else: reply("502 not here")

def start_ftp():
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0)); s.listen(4)
    def loop():
        while True:
            c, _ = s.accept()
            threading.Thread(target=ftp_session, args=(c,), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()
    return s.getsockname()[1]

extra = os.path.join(root, "extra.py")
if os.path.exists(extra): exec(open(extra).read())
ports = "%d %d %d" % (start_http(True), start_http(False), start_ftp())
open(os.path.join(root, "ports.tmp"), "w").write(ports)
os.rename(os.path.join(root, "ports.tmp"), os.path.join(root, "ports"))
while True: time.sleep(3600)
)PY";

// One server process for a test; a folder of its own holds the certificate,
// the served files ("files/") and the FTP command log.
class TWebServer {
  public:
    // AExtra, when given, is Python run before the servers start (it may
    // replace Handler.handle_post, for example).
    explicit TWebServer(const std::string& AExtra = {}) {
        namespace fs = std::filesystem;
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-web-XXXXXX").string();
        Root = ::mkdtemp(tmpl.data());
        std::ofstream(Root + "/server.py") << WebServerSource;
        // The script executes this file after defining Handler and the start functions but before
        // calling them, so it can still replace any of them.
        if (!AExtra.empty()) std::ofstream(Root + "/extra.py") << AExtra;
        const std::string subj = "/CN=localhost";
        // The HTTPS listener loads both files as it starts, so they must exist before Python does.
        // -nodes leaves the key without a passphrase, and the alternative name covers the numeric
        // address that Https() puts in its URLs. On failure Pid stays -1 and the ports 0.
        if (Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Root + "/key.pem",
                 "-out", Root + "/cert.pem", "-days", "2", "-subj", subj, "-addext",
                 "subjectAltName=IP:127.0.0.1,DNS:localhost"}) != 0)
            return;
        Pid = Spawn({"/usr/bin/python3", Root + "/server.py", Root});
        // A loaded machine (a whole parallel suite starting) can take seconds
        // to start Python: wait up to 30 s, unless the server has ended.
        for (int i = 0; i < 1200 && Pid > 0 && !fs::exists(Root + "/ports"); ++i) {
            // With WNOHANG the call returns 0 while the server runs and its pid once it has ended.
            // That also reaps it, so Pid is cleared: the system may give the number to another
            // process, which the destructor must not signal.
            if (::waitpid(Pid, nullptr, WNOHANG) == Pid) {
                Pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // The order is the one in which the script prints them. It writes a temporary file and
        // renames it, so a partly written list is never read here. Without the file the ports keep
        // their 0.
        std::ifstream(Root + "/ports") >> HttpsPort >> HttpPort >> FtpPort;
    }
    ~TWebServer() {
        if (Pid > 0) StopTied(Pid, SIGTERM);
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    // Tells how the start went, not the present state: it stays true if the server ends later.
    bool Running() const { return HttpsPort > 0; }
    std::string Https(const std::string& APath) const {
        return "https://127.0.0.1:" + std::to_string(HttpsPort) + APath;
    }
    std::string Http(const std::string& APath) const {
        return "http://127.0.0.1:" + std::to_string(HttpPort) + APath;
    }
    std::string Ftp(const std::string& APath) const {
        return "ftp://127.0.0.1:" + std::to_string(FtpPort) + APath;
    }
    // The certificate is self-signed, so a client that is to verify the server needs this same
    // file as its authority.
    std::string CaFile() const { return Root + "/cert.pem"; }
    // GET /files/ looks up the base name alone, so it serves files directly in this folder; an
    // upload made after CWD into a subfolder must be read from disk.
    std::string Files() const { return Root + "/files"; }
    // The script flushes after each command, so the log can be read while a session is still open.
    // It is empty before the first session.
    std::string FtpLog() const {
        std::ifstream in(Root + "/ftp.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs Python source with the arguments; true when it exited with 0.
    static bool RunPython(const std::string& ASource, std::vector<std::string> AArgs) {
        AArgs.insert(AArgs.begin(), {"/usr/bin/python3", "-c", ASource});
        return Run(std::move(AArgs)) == 0;
    }

    // Starts a program with its output thrown away; -1 when it cannot start.
    static pid_t Spawn(std::vector<std::string> AArgs) { return SpawnTied(AArgs, "/dev/null"); }

    std::string Root;
    int HttpsPort = 0, HttpPort = 0, FtpPort = 0;
    pid_t Pid = -1;

  private:
    static int Run(std::vector<std::string> AArgs) {
        const pid_t pid = Spawn(std::move(AArgs));
        // This must return before the wait: waitpid with -1 would wait for any child, such as a
        // running server.
        if (pid <= 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Exit codes are 0 to 255, so -1 stands apart as "not started" or "ended by a signal".
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

} // namespace tarvo::test
