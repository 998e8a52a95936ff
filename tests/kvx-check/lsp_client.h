// A small language-server client for the tests: starts kvx-check --lsp
// with pipes on its standard input and output, sends requests and
// notifications, and collects what the server publishes while it waits
// for an answer.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvx::lsp_test {

class Client {
 public:
  // Starts `program` --lsp (and `extra` options) in `folder`.
  Client(const std::string& program, const std::string& folder,
         const std::vector<std::string>& extra = {});
  ~Client();

  // Sends a request and gives its answer (the whole message), keeping the
  // notifications that came before it.
  nlohmann::json request(const std::string& method, const nlohmann::json& params);
  void notify(const std::string& method, const nlohmann::json& params);
  // Sends bytes as they are (a broken message).
  void sendRaw(const std::string& bytes);
  // The next message, whatever it is; null at the end of the output.
  nlohmann::json next();

  // Notifications received so far, taken.
  std::vector<nlohmann::json> takeNotifications();
  // The last diagnostics published for `uri` among those received; null
  // when none were.
  nlohmann::json lastDiagnostics(const std::string& uri) const;

  // Closes the server's input and waits for it: its exit status.
  int finish();

 private:
  void send(const nlohmann::json& message);

  pid_t pid_ = -1;
  int toServer_ = -1;
  int fromServer_ = -1;
  int nextId_ = 1;
  std::string buffer_;
  std::vector<nlohmann::json> notifications_;
  std::vector<nlohmann::json> allNotifications_;
};

}  // namespace kvx::lsp_test
