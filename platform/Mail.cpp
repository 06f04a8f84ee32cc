#include "platform/Mail.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace qm {

bool TXdgMailSender::SendFiles(const std::vector<std::string>& files) {
  if (files.empty()) return false;
  std::vector<std::string> args{"xdg-email"};
  for (const std::string& f : files) {
    args.push_back("--attach");
    args.push_back(f);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Not waited for: the mail program may stay open for long. Finished children are reaped later.
  ReapFinished();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-email", nullptr, nullptr, argv.data(), environ) != 0) return false;
  FChildren.push_back(pid);
  return true;
}

void TXdgMailSender::ReapFinished() {
  std::erase_if(FChildren, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

TXdgMailSender::~TXdgMailSender() { ReapFinished(); }

}  // namespace qm
