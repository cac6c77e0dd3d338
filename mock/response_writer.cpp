#include "mock/response_writer.h"

#include <pugixml.hpp>

#include "dataquery/registrations.h"
#include "soap/namespaces.h"
#include "soap/xml_writer.h"

namespace mock {

namespace {

using dataquery::DataQueryBrowserInfo;
using dataquery::DataQueryCountResult;
using dataquery::DataQueryResult;

const std::string encodingStyle(soap::ns::soapEncoding);

// One response document; hands out the multiRef ids in order from id0.
class EnvelopeBuilder {
public:
    EnvelopeBuilder() {
        pugi::xml_node envelope = document_.append_child("soapenv:Envelope");
        envelope.append_attribute("xmlns:soapenv") = std::string(soap::ns::soapEnvelope).c_str();
        envelope.append_attribute("xmlns:xsd") = std::string(soap::ns::xsd).c_str();
        envelope.append_attribute("xmlns:xsi") = std::string(soap::ns::xsi).c_str();
        body_ = envelope.append_child("soapenv:Body");
    }

    pugi::xml_node body() { return body_; }

    // "<op>Response" with "<op>Return href=#id0"; the record follows as multiRef id0.
    pugi::xml_node response(std::string_view operation, std::string_view typeName) {
        const std::string op(operation);
        pugi::xml_node element = body_.append_child(("ns1:" + op + "Response").c_str());
        element.append_attribute("soapenv:encodingStyle") = encodingStyle.c_str();
        element.append_attribute("xmlns:ns1") =
            dataquery::contractSettings().serviceNamespace.c_str();
        pugi::xml_node ret = element.append_child((op + "Return").c_str());
        return record(ret, typeName);
    }

    // A multiRef record referred to from `from`.
    pugi::xml_node record(pugi::xml_node from, std::string_view typeName) {
        pugi::xml_node ref = multiRef(from);
        ref.append_attribute("xsi:type") = ("ns2:" + std::string(typeName)).c_str();
        ref.append_attribute("xmlns:soapenc") = encodingStyle.c_str();
        ref.append_attribute("xmlns:ns2") = dataquery::contractSettings().typeNamespace().c_str();
        return ref;
    }

    void string(pugi::xml_node parent, const char* name, const std::string& value,
                bool nilWhenEmpty = false) {
        pugi::xml_node element = parent.append_child(name);
        element.append_attribute("xsi:type") = "soapenc:string";
        if (nilWhenEmpty && value.empty()) {
            element.append_attribute("xsi:nil") = "true";
        } else {
            element.text().set(value.c_str());
        }
    }

    void integer(pugi::xml_node parent, const char* name, std::int32_t value) {
        scalar(parent, name, "xsd:int", std::to_string(value));
    }
    void boolean(pugi::xml_node parent, const char* name, bool value) {
        scalar(parent, name, "xsd:boolean", value ? "true" : "false");
    }

    pugi::xml_node array(pugi::xml_node parent, const char* name, std::string_view itemType,
                         std::size_t count) {
        pugi::xml_node element = parent.append_child(name);
        element.append_attribute("soapenc:arrayType") =
            ("ns2:" + std::string(itemType) + "[" + std::to_string(count) + "]").c_str();
        element.append_attribute("xsi:type") = "soapenc:Array";
        return element;
    }

    std::string text() const {
        std::string out = R"(<?xml version="1.0" encoding="utf-8"?>)";
        soap::xml::render(document_.document_element(), out);
        return out;
    }

private:
    pugi::xml_node multiRef(pugi::xml_node from) {
        const std::string id = "id" + std::to_string(nextId_++);
        from.append_attribute("href") = ("#" + id).c_str();
        pugi::xml_node ref = body_.append_child("multiRef");
        ref.append_attribute("id") = id.c_str();
        ref.append_attribute("soapenc:root") = "0";
        ref.append_attribute("soapenv:encodingStyle") = encodingStyle.c_str();
        return ref;
    }

    void scalar(pugi::xml_node parent, const char* name, const char* type,
                const std::string& value) {
        pugi::xml_node ref = multiRef(parent.append_child(name));
        ref.append_attribute("xsi:type") = type;
        ref.append_attribute("xmlns:soapenc") = encodingStyle.c_str();
        ref.text().set(value.c_str());
    }

    pugi::xml_document document_;
    pugi::xml_node body_;
    int nextId_ = 0;
};

}  // namespace

std::string writeResult(std::string_view operation, const DataQueryResult& result) {
    EnvelopeBuilder out;
    pugi::xml_node record = out.response(operation, "DataQueryResult");
    out.string(record, "errorMessage", result.errorMessage, true);
    pugi::xml_node rows = out.array(record, "rows", "DataQueryResultRow", result.rows.size());
    out.boolean(record, "successful", result.successful);
    for (const auto& row : result.rows) {
        pugi::xml_node rowRecord = out.record(rows.append_child("rows"), "DataQueryResultRow");
        pugi::xml_node columns =
            out.array(rowRecord, "columns", "DataQueryRowProperty", row->columns.size());
        out.integer(rowRecord, "primaryKey", row->primaryKey);
        for (const auto& column : row->columns) {
            pugi::xml_node property =
                out.record(columns.append_child("columns"), "DataQueryRowProperty");
            out.string(property, "columnAlias", column->columnAlias);
            out.string(property, "columnType", column->columnType);
            out.string(property, "columnValue", column->columnValue);
        }
    }
    return out.text();
}

std::string writeCountResult(std::string_view operation, const DataQueryCountResult& result) {
    EnvelopeBuilder out;
    pugi::xml_node record = out.response(operation, "DataQueryCountResult");
    out.string(record, "errorMessage", result.errorMessage, true);
    out.integer(record, "rowCount", result.rowCount);
    out.boolean(record, "successful", result.successful);
    return out.text();
}

std::string writeBrowserInfo(std::string_view operation, const DataQueryBrowserInfo& info) {
    EnvelopeBuilder out;
    pugi::xml_node record = out.response(operation, "DataQueryBrowserInfo");
    out.string(record, "errorMessage", info.errorMessage, true);
    pugi::xml_node filters =
        out.array(record, "filters", "DataQueryBrowserFilter", info.filters.size());
    out.string(record, "queryName", info.queryName, true);
    out.boolean(record, "successful", info.successful);
    for (const auto& filter : info.filters) {
        pugi::xml_node element =
            out.record(filters.append_child("filters"), "DataQueryBrowserFilter");
        out.string(element, "caption", filter->caption);
        out.integer(element, "id", filter->id);
        out.string(element, "list", filter->list);
        out.boolean(element, "range", filter->range);
        out.string(element, "type", filter->type_);
    }
    return out.text();
}

std::string writeFault(const Fault& fault) {
    EnvelopeBuilder out;
    pugi::xml_node element = out.body().append_child("soapenv:Fault");
    pugi::xml_node code = element.append_child("faultcode");
    if (!fault.codePrefix.empty()) {
        code.append_attribute(("xmlns:" + fault.codePrefix).c_str()) = fault.codeNamespace.c_str();
    }
    code.text().set(fault.code.c_str());
    element.append_child("faultstring").text().set(fault.text.c_str());
    return out.text();
}

}  // namespace mock
