// Handing files to the desktop's mail program.
#pragma once

#include <string>
#include <vector>

namespace qm {

class IMailSender {
public:
  virtual ~IMailSender() = default;
  // Opens a new message with the files attached; false when the mail program could not be started.
  virtual bool SendFiles(const std::vector<std::string>& files) = 0;
};

// Runs `xdg-email --attach FILE ...` directly (no shell) and does not wait for it.
class TXdgMailSender : public IMailSender {
public:
  ~TXdgMailSender() override;
  bool SendFiles(const std::vector<std::string>& files) override;

private:
  void ReapFinished();
  std::vector<int> FChildren;
};

}  // namespace qm
