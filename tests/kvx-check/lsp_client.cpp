#include "tests/kvx-check/lsp_client.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kvx::lsp_test {

Client::Client(const std::string& program, const std::string& folder,
               const std::vector<std::string>& extra) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  signal(SIGPIPE, SIG_IGN);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (chdir(folder.c_str()) != 0) _exit(120);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    std::string lsp = "--lsp";
    argv.push_back(lsp.data());
    for (const std::string& e : extra) argv.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  toServer_ = in[1];
  fromServer_ = out[0];
}

Client::~Client() {
  if (toServer_ >= 0) close(toServer_);
  if (fromServer_ >= 0) close(fromServer_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Client::sendRaw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(toServer_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("the server does not read");
    done += static_cast<size_t>(n);
  }
}

void Client::send(const nlohmann::json& message) {
  const std::string body = message.dump();
  sendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

nlohmann::json Client::next() {
  for (;;) {
    const size_t headerEnd = buffer_.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      const size_t at = buffer_.find("Content-Length: ");
      if (at == std::string::npos || at > headerEnd) throw std::runtime_error("no length");
      const size_t length = std::strtoul(buffer_.c_str() + at + 16, nullptr, 10);
      if (buffer_.size() >= headerEnd + 4 + length) {
        nlohmann::json message = nlohmann::json::parse(buffer_.substr(headerEnd + 4, length));
        buffer_.erase(0, headerEnd + 4 + length);
        return message;
      }
    }
    // A server that answers nothing at all within a minute has hung: the
    // test fails instead of waiting for ever.
    pollfd p{fromServer_, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) throw std::runtime_error("the server answers nothing");
    char chunk[65536];
    const ssize_t n = read(fromServer_, chunk, sizeof chunk);
    if (n <= 0) return nullptr;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

nlohmann::json Client::request(const std::string& method, const nlohmann::json& params) {
  const int id = nextId_++;
  send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  for (;;) {
    nlohmann::json message = next();
    if (message.is_null()) throw std::runtime_error("the server ended before answering");
    if (message.contains("id") && message["id"] == id) return message;
    notifications_.push_back(message);
    allNotifications_.push_back(message);
  }
}

void Client::notify(const std::string& method, const nlohmann::json& params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

std::vector<nlohmann::json> Client::takeNotifications() {
  std::vector<nlohmann::json> taken;
  taken.swap(notifications_);
  return taken;
}

nlohmann::json Client::lastDiagnostics(const std::string& uri) const {
  for (auto it = allNotifications_.rbegin(); it != allNotifications_.rend(); ++it) {
    if ((*it)["method"] == "textDocument/publishDiagnostics" && (*it)["params"]["uri"] == uri) {
      return (*it)["params"];
    }
  }
  return nullptr;
}

int Client::finish() {
  close(toServer_);
  toServer_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace kvx::lsp_test
