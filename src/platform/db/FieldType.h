#pragma once

namespace quelvo::db {

enum class TFieldType { Unknown, Integer, LargeInt, Float, Boolean, Date, Time, DateTime, Text, Bytes };

}  // namespace quelvo::db
