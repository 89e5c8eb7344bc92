#pragma once
// The report layer's own template file: XML under the ".fr3" names the program uses.
//   <report script-language="PascalScript">
//     <page width="210" height="297" left="10" top="10" right="10" bottom="10" orientation="portrait"/>
//     <script><function name="F" params="a,b">a + b</function></script>
//     <query name="q">select ...</query>
//     <band kind="MasterData" name="Data1" height="20" dataset="ds" filter="..." condition="...">
//       <object kind="Memo" name="M1" left="0" top="0" width="100" height="20" halign="right">
//         <font family="Arial" size="10" bold="true"/><text>[&lt;ds."name"&gt;]</text>
//         <prop name="type">QR</prop>
//       </object>
//     </band>
//   </report>
// Page lengths are millimetres, band and object lengths report pixels.
#include "dormant_services/report/report_model.h"

#include <QByteArray>

namespace report_xml {

// Throws RuntimeError naming the line of the first fault.
report::ReportTemplate read(const QByteArray& xml);
QByteArray write(const report::ReportTemplate& t);

// A prepared report (the preview's save and load): its pages with their placed objects.
report::PreparedPages readPrepared(const QByteArray& xml);
QByteArray writePrepared(const report::PreparedPages& pages);

} // namespace report_xml
