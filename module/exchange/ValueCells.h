#pragma once
// Table to engine: the value cells of one column as its identifier stores them. Numbers are
// converted as they are read; texts are checked and handed out as UTF-8 views, so that the rows
// staged for writing refer to the table's own bytes and a text is widened once, when written.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ColumnMapping.h"

namespace velmopy {

// The value cells of one column of an identifier that is not element-valued (an element-valued
// one takes its cells through an ElementResolver).
class ValueCells {
public:
    // `reportFailures` off ("skip") drops cells that cannot be written instead of raising.
    ValueCells(ColumnMapping& mapping, bool reportFailures) : m(mapping), report(reportFailures) {}

    // For an identifier of numbers: non-zero when the row has a value to write (it is then in
    // holder.value).
    int getValueFromRow(int64_t row, VelmoValueHolder& holder);
    // For an identifier of texts: true when the row has a text to write. `text` is then its UTF-8
    // form, checked to widen without fault: a text cell as it stands in the table, any other cell
    // printed into this object's own storage. Both live as long as the table and this object.
    bool getTextFromRow(int64_t row, std::string_view& text);

private:
    // A rounded value for an integer identifier must fit its 32 bits; false when it was dropped
    // ("skip"). The message shows the cell as read, printed only when it is needed.
    bool fitsInteger(double rounded, double cell, int64_t row) const;
    // A printed cell kept for the rest of the call.
    std::string_view keep(const char* printed);

    ColumnMapping& m;
    bool report;
    std::wstring scratch;  // a number cell's text, widened
    // Printed cells, in blocks that never move: the views handed out stay valid.
    std::vector<std::unique_ptr<char[]>> printedBlocks;
    std::size_t printedRoom = 0;
};

}  // namespace velmopy
