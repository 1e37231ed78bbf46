// The searchable properties of office documents, read from their own parts:
// the core and extended properties of Office Open XML (docProps/core.xml,
// docProps/app.xml) and the meta part of OpenDocument files (meta.xml).
// Each property is a field name and a one-line value, as the metadata reader
// writes them. A part the container refuses fails the document (see
// CZipContainer::Failure); a missing or damaged one only lacks its fields.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "converters/readers/zip_container.h"

namespace lv::convert {

using CProperties = std::vector<std::pair<std::string, std::string>>;

// Title, Subject, Creator, Keywords, Description, LastModifiedBy, Category,
// ContentStatus, then Application, Company and Manager, where present.
CProperties OfficeOpenXmlProperties(CZipContainer& container);

// Title, Subject, Description, Keywords (all keywords, comma-separated),
// InitialCreator, Creator, Generator, then each user-defined property under
// its own name, where present.
CProperties OpenDocumentProperties(CZipContainer& container);

}  // namespace lv::convert
