// The record of balanced pairs, fed any bytes: reading it never fails and never writes, a pair
// noted after it reads back as noted, and what is written reads back as it was written.

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/balance_record.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using testing_support::TempHome;
  const std::string host_path = fuzz::Home().Home() + "/MIRRABEL.BAL";
  const std::string bytes = fuzz::Bytes(data, size);
  TempHome::WriteFile(host_path, bytes);

  LoadBalanceRecord();
  SaveBalanceRecord();
  fuzz::Check(TempHome::ReadFile(host_path) == bytes, "reading the record writes nothing");

  // A pair the input cannot have named: its paths end in a byte no entry's path ends in.
  const std::string source = "C:\\FUZZ\\SOURCE.TXT", destination = "A:\\FUZZ.TXT";
  const BalancedState noted{{0x576EB1AA, 1234}, {0x576EB1AA, 1234}};
  RememberBalanced(source, destination, noted);
  SaveBalanceRecord();
  const std::string written = TempHome::ReadFile(host_path);

  LoadBalanceRecord();
  const BalancedState* read_back = LastBalanced(source, destination);
  fuzz::Check(read_back != nullptr && *read_back == noted, "a noted pair reads back as noted");
  RememberBalanced(source, destination, BalancedState{{1, 2}, {3, 4}});
  RememberBalanced(source, destination, noted);
  SaveBalanceRecord();
  fuzz::Check(TempHome::ReadFile(host_path) == written,
              "a record written and read again is written again byte for byte");
  return 0;
}
