#include "engine/keys.h"

#include <utility>

#include "text/console.h"

namespace kvx {

void sortKeys(VariableTable& table, Console& console) {
  console.progress("Sorting keyframed variables");
  for (int n = 1; n <= table.count; ++n) {
    Variable& v = table[n];
    if (v.kind != VariableKind::keyframed) continue;
    // The scan starts again from the first pair after every exchange; each
    // comparison shows one dot.
    const int last = v.keyCount - 1;
    int k = 0;
    while (k < last) {
      console.progress(".");
      ++k;
      if (v.keys[k].frame < v.keys[k - 1].frame) {
        std::swap(v.keys[k - 1], v.keys[k]);
        k = 0;
      }
    }
  }
  console.lineEnd();
}

}  // namespace kvx
