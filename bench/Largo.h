// An entity of 80 columns plus its key, for the framework benchmark.
#pragma once

#include <string>

#include "orm/qvEntidade.h"

namespace quelvo::bench {

using namespace orm;

class TLargo : public TqvEntidade {
public:
    int32_t Codigo = 1;
    int32_t I01 = 1;
    int32_t I02 = 2;
    int32_t I03 = 3;
    int32_t I04 = 4;
    int32_t I05 = 5;
    int32_t I06 = 6;
    int32_t I07 = 7;
    int32_t I08 = 8;
    int32_t I09 = 9;
    int32_t I10 = 10;
    int32_t I11 = 11;
    int32_t I12 = 12;
    int32_t I13 = 13;
    int32_t I14 = 14;
    int32_t I15 = 15;
    int32_t I16 = 16;
    int32_t I17 = 17;
    int32_t I18 = 18;
    int32_t I19 = 19;
    int32_t I20 = 20;
    double D01 = 1.25;
    double D02 = 2.25;
    double D03 = 3.25;
    double D04 = 4.25;
    double D05 = 5.25;
    double D06 = 6.25;
    double D07 = 7.25;
    double D08 = 8.25;
    double D09 = 9.25;
    double D10 = 10.25;
    double D11 = 11.25;
    double D12 = 12.25;
    double D13 = 13.25;
    double D14 = 14.25;
    double D15 = 15.25;
    double D16 = 16.25;
    double D17 = 17.25;
    double D18 = 18.25;
    double D19 = 19.25;
    double D20 = 20.25;
    std::string S01 = "texto 1";
    std::string S02 = "texto 2";
    std::string S03 = "texto 3";
    std::string S04 = "texto 4";
    std::string S05 = "texto 5";
    std::string S06 = "texto 6";
    std::string S07 = "texto 7";
    std::string S08 = "texto 8";
    std::string S09 = "texto 9";
    std::string S10 = "texto 10";
    std::string S11 = "texto 11";
    std::string S12 = "texto 12";
    std::string S13 = "texto 13";
    std::string S14 = "texto 14";
    std::string S15 = "texto 15";
    std::string S16 = "texto 16";
    std::string S17 = "texto 17";
    std::string S18 = "texto 18";
    std::string S19 = "texto 19";
    std::string S20 = "texto 20";
    bool B01 = true;
    bool B02 = true;
    bool B03 = true;
    bool B04 = true;
    bool B05 = true;
    bool B06 = true;
    bool B07 = true;
    bool B08 = true;
    bool B09 = true;
    bool B10 = true;
    TDate T01 = EncodeDate(2024, 1, 1);
    TDate T02 = EncodeDate(2024, 1, 2);
    TDate T03 = EncodeDate(2024, 1, 3);
    TDate T04 = EncodeDate(2024, 1, 4);
    TDate T05 = EncodeDate(2024, 1, 5);
    TDate T06 = EncodeDate(2024, 1, 6);
    TDate T07 = EncodeDate(2024, 1, 7);
    TDate T08 = EncodeDate(2024, 1, 8);
    TDate T09 = EncodeDate(2024, 1, 9);
    TDate T10 = EncodeDate(2024, 1, 10);

    static const TEntityInfo& Info() {
        static const TEntityInfo info = TEntityInfo::Of<TLargo>("TLargo", {Tabela("largo", "largo", "l")}, {
            Prop("Codigo", &TLargo::Codigo, Campo("codigo"), PKPg()),
            Prop("I01", &TLargo::I01, Campo("i01")),
            Prop("I02", &TLargo::I02, Campo("i02")),
            Prop("I03", &TLargo::I03, Campo("i03")),
            Prop("I04", &TLargo::I04, Campo("i04")),
            Prop("I05", &TLargo::I05, Campo("i05")),
            Prop("I06", &TLargo::I06, Campo("i06")),
            Prop("I07", &TLargo::I07, Campo("i07")),
            Prop("I08", &TLargo::I08, Campo("i08")),
            Prop("I09", &TLargo::I09, Campo("i09")),
            Prop("I10", &TLargo::I10, Campo("i10")),
            Prop("I11", &TLargo::I11, Campo("i11")),
            Prop("I12", &TLargo::I12, Campo("i12")),
            Prop("I13", &TLargo::I13, Campo("i13")),
            Prop("I14", &TLargo::I14, Campo("i14")),
            Prop("I15", &TLargo::I15, Campo("i15")),
            Prop("I16", &TLargo::I16, Campo("i16")),
            Prop("I17", &TLargo::I17, Campo("i17")),
            Prop("I18", &TLargo::I18, Campo("i18")),
            Prop("I19", &TLargo::I19, Campo("i19")),
            Prop("I20", &TLargo::I20, Campo("i20")),
            Prop("D01", &TLargo::D01, Campo("d01")),
            Prop("D02", &TLargo::D02, Campo("d02")),
            Prop("D03", &TLargo::D03, Campo("d03")),
            Prop("D04", &TLargo::D04, Campo("d04")),
            Prop("D05", &TLargo::D05, Campo("d05")),
            Prop("D06", &TLargo::D06, Campo("d06")),
            Prop("D07", &TLargo::D07, Campo("d07")),
            Prop("D08", &TLargo::D08, Campo("d08")),
            Prop("D09", &TLargo::D09, Campo("d09")),
            Prop("D10", &TLargo::D10, Campo("d10")),
            Prop("D11", &TLargo::D11, Campo("d11")),
            Prop("D12", &TLargo::D12, Campo("d12")),
            Prop("D13", &TLargo::D13, Campo("d13")),
            Prop("D14", &TLargo::D14, Campo("d14")),
            Prop("D15", &TLargo::D15, Campo("d15")),
            Prop("D16", &TLargo::D16, Campo("d16")),
            Prop("D17", &TLargo::D17, Campo("d17")),
            Prop("D18", &TLargo::D18, Campo("d18")),
            Prop("D19", &TLargo::D19, Campo("d19")),
            Prop("D20", &TLargo::D20, Campo("d20")),
            Prop("S01", &TLargo::S01, Campo("s01")),
            Prop("S02", &TLargo::S02, Campo("s02")),
            Prop("S03", &TLargo::S03, Campo("s03")),
            Prop("S04", &TLargo::S04, Campo("s04")),
            Prop("S05", &TLargo::S05, Campo("s05")),
            Prop("S06", &TLargo::S06, Campo("s06")),
            Prop("S07", &TLargo::S07, Campo("s07")),
            Prop("S08", &TLargo::S08, Campo("s08")),
            Prop("S09", &TLargo::S09, Campo("s09")),
            Prop("S10", &TLargo::S10, Campo("s10")),
            Prop("S11", &TLargo::S11, Campo("s11")),
            Prop("S12", &TLargo::S12, Campo("s12")),
            Prop("S13", &TLargo::S13, Campo("s13")),
            Prop("S14", &TLargo::S14, Campo("s14")),
            Prop("S15", &TLargo::S15, Campo("s15")),
            Prop("S16", &TLargo::S16, Campo("s16")),
            Prop("S17", &TLargo::S17, Campo("s17")),
            Prop("S18", &TLargo::S18, Campo("s18")),
            Prop("S19", &TLargo::S19, Campo("s19")),
            Prop("S20", &TLargo::S20, Campo("s20")),
            Prop("B01", &TLargo::B01, Campo("b01")),
            Prop("B02", &TLargo::B02, Campo("b02")),
            Prop("B03", &TLargo::B03, Campo("b03")),
            Prop("B04", &TLargo::B04, Campo("b04")),
            Prop("B05", &TLargo::B05, Campo("b05")),
            Prop("B06", &TLargo::B06, Campo("b06")),
            Prop("B07", &TLargo::B07, Campo("b07")),
            Prop("B08", &TLargo::B08, Campo("b08")),
            Prop("B09", &TLargo::B09, Campo("b09")),
            Prop("B10", &TLargo::B10, Campo("b10")),
            Prop("T01", &TLargo::T01, Campo("t01")),
            Prop("T02", &TLargo::T02, Campo("t02")),
            Prop("T03", &TLargo::T03, Campo("t03")),
            Prop("T04", &TLargo::T04, Campo("t04")),
            Prop("T05", &TLargo::T05, Campo("t05")),
            Prop("T06", &TLargo::T06, Campo("t06")),
            Prop("T07", &TLargo::T07, Campo("t07")),
            Prop("T08", &TLargo::T08, Campo("t08")),
            Prop("T09", &TLargo::T09, Campo("t09")),
            Prop("T10", &TLargo::T10, Campo("t10")),
        });
        return info;
    }
    const TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo::bench
