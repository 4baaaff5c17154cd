#pragma once

// Writes a MOST function catalogue and a VoCom catalogue of the same content from one description, so that
// the same frames can be decoded through both imports. Data types are given by their VoCom names ("TUWord",
// "TStream", "TVoid", ...); the MOST form wraps the number types in TNumber with a BasisDataType.

#include <QList>
#include <QString>
#include <QStringList>

struct CatalogueParameter
{
    QString strName;
    QString strDataType;
};

// An operation type (its element name, such as "Status") and the parameters it carries, by name.
struct CatalogueOpType
{
    QString strName;
    QStringList lParameters;
};

struct CatalogueFunction
{
    uint uId = 0;
    QString strName;
    bool bMethod = false;
    QList<CatalogueParameter> lParameters;
    QList<CatalogueOpType> lOpTypes;
};

struct CatalogueFBlock
{
    uint uId = 0;
    QString strName;
    QList<CatalogueFunction> lFunctions;
};

struct CatalogueOptions
{
    bool bComments = false;        // a comment as the first child of every element that holds others
    bool bSharedParameters = false; // VoCom: parameters defined once as shared parameters and referenced
    bool bSharedFunctions = false;  // VoCom: functions defined as shared functions and referenced
    bool bSharedAfter = false;      // VoCom: the shared definitions after the FBlocks
};

namespace Catalogues {

inline QString comment(const CatalogueOptions& options)
{
    return options.bComments ? QStringLiteral("<!-- described elsewhere -->") : QString();
}

inline bool isNumberType(const QString& strDataType)
{
    return strDataType.contains(QLatin1String("Byte")) || strDataType.contains(QLatin1String("Word"))
        || strDataType.contains(QLatin1String("Long"));
}

inline QString mostTypeElement(const QString& strDataType)
{
    if (isNumberType(strDataType))
        return QStringLiteral("<TNumber><BasisDataType><%1/></BasisDataType></TNumber>").arg(strDataType);
    return QStringLiteral("<%1/>").arg(strDataType);
}

// The MOST form: parameters list the operation types that carry them.
inline QString mostCatalogue(const QList<CatalogueFBlock>& lFBlocks, const CatalogueOptions& options = {})
{
    QString strXml = QStringLiteral("<?xml version=\"1.0\"?>\n<FunctionCatalog>") + comment(options);
    for (const CatalogueFBlock& fblock : lFBlocks) {
        strXml += QStringLiteral("<FBlock>%1<FBlockID>%2</FBlockID><FBlockName>%3</FBlockName>")
                      .arg(comment(options))
                      .arg(fblock.uId, 0, 16)
                      .arg(fblock.strName);
        for (const CatalogueFunction& function : fblock.lFunctions) {
            const QString strKind = function.bMethod ? QStringLiteral("Method") : QStringLiteral("Property");
            strXml += QStringLiteral("<Function>%1<FunctionID>%2</FunctionID><FunctionName>%3</FunctionName>"
                                     "<FunctionClass><FunctionClassDesc>x</FunctionClassDesc><%4>%1<Parameters>")
                          .arg(comment(options))
                          .arg(function.uId, 0, 16)
                          .arg(function.strName, strKind);
            for (const CatalogueParameter& parameter : function.lParameters) {
                strXml += QStringLiteral("<Param><ParamName>%1</ParamName><ParamType>%2%3</ParamType><ParamOPType>")
                              .arg(parameter.strName, comment(options), mostTypeElement(parameter.strDataType));
                strXml += QStringLiteral("<OPTypeGroup>");
                for (const CatalogueOpType& opType : function.lOpTypes) {
                    if (opType.lParameters.contains(parameter.strName))
                        strXml += QStringLiteral("<%1/>").arg(opType.strName);
                }
                strXml += QStringLiteral("</OPTypeGroup></ParamOPType></Param>");
            }
            strXml += QStringLiteral("</Parameters></%1></FunctionClass></Function>").arg(strKind);
        }
        strXml += QStringLiteral("</FBlock>");
    }
    return strXml + QStringLiteral("</FunctionCatalog>\n");
}

inline QString vocomParameter(const CatalogueParameter& parameter, const CatalogueOptions& options)
{
    return QStringLiteral("<Parameter Name=\"%1\">%2<DataType>%2<%3/></DataType></Parameter>")
        .arg(parameter.strName, comment(options), parameter.strDataType);
}

inline QString vocomFunction(const CatalogueFunction& function, const QString& strFBlock,
                             const CatalogueOptions& options)
{
    QString strXml = QStringLiteral("<Function Id=\"%1\" Name=\"%2\"><Parameters>").arg(function.uId).arg(function.strName);
    for (const CatalogueParameter& parameter : function.lParameters) {
        if (options.bSharedParameters)
            strXml += QStringLiteral("<SharedParameterReference Name=\"%1.%2.%3\"/>")
                          .arg(strFBlock, function.strName, parameter.strName);
        else
            strXml += vocomParameter(parameter, options);
    }
    const QString strKind = function.bMethod ? QStringLiteral("Method") : QStringLiteral("Property");
    strXml += QStringLiteral("</Parameters><%1>").arg(strKind);
    for (const CatalogueOpType& opType : function.lOpTypes) {
        strXml += QStringLiteral("<%1>").arg(opType.strName);
        // In the order of the parameters, as the MOST form lists them.
        for (const CatalogueParameter& parameter : function.lParameters) {
            if (opType.lParameters.contains(parameter.strName))
                strXml += QStringLiteral("<ParameterReference Name=\"%1\"/>").arg(parameter.strName);
        }
        strXml += QStringLiteral("</%1>").arg(opType.strName);
    }
    return strXml + QStringLiteral("</%1></Function>").arg(strKind);
}

// The VoCom form: ids and names in attributes, operation types list the parameters they carry.
inline QString vocomCatalogue(const QList<CatalogueFBlock>& lFBlocks, const CatalogueOptions& options = {})
{
    QString strShared;
    if (options.bSharedParameters) {
        strShared += QStringLiteral("<SharedParameters>");
        for (const CatalogueFBlock& fblock : lFBlocks) {
            for (const CatalogueFunction& function : fblock.lFunctions) {
                for (const CatalogueParameter& parameter : function.lParameters)
                    strShared += QStringLiteral("<SharedParameter Name=\"%1.%2.%3\">%4</SharedParameter>")
                                     .arg(fblock.strName, function.strName, parameter.strName,
                                          vocomParameter(parameter, options));
            }
        }
        strShared += QStringLiteral("</SharedParameters>");
    }
    if (options.bSharedFunctions) {
        strShared += QStringLiteral("<SharedFunctions>");
        for (const CatalogueFBlock& fblock : lFBlocks) {
            for (const CatalogueFunction& function : fblock.lFunctions)
                strShared += QStringLiteral("<SharedFunction Name=\"%1.%2\">%3</SharedFunction>")
                                 .arg(fblock.strName, function.strName,
                                      vocomFunction(function, fblock.strName, options));
        }
        strShared += QStringLiteral("</SharedFunctions>");
    }
    QString strXml = QStringLiteral("<?xml version=\"1.0\"?>\n<FunctionCatalog>") + comment(options);
    if (!options.bSharedAfter)
        strXml += strShared;
    for (const CatalogueFBlock& fblock : lFBlocks) {
        strXml += QStringLiteral("<FBlock Id=\"%1\" Name=\"%2\">%3").arg(fblock.uId).arg(fblock.strName, comment(options));
        for (const CatalogueFunction& function : fblock.lFunctions) {
            if (options.bSharedFunctions)
                strXml += QStringLiteral("<SharedFunctionReference Name=\"%1.%2\"/>").arg(fblock.strName, function.strName);
            else
                strXml += vocomFunction(function, fblock.strName, options);
        }
        strXml += QStringLiteral("</FBlock>");
    }
    if (options.bSharedAfter)
        strXml += strShared;
    return strXml + QStringLiteral("</FunctionCatalog>\n");
}

// A catalogue of iFBlocks FBlocks (ids from 0x20) with iFunctions property functions each, every function
// with a number, a bool and a stream parameter carried in Status and the number also in Set.
inline QList<CatalogueFBlock> generated(int iFBlocks, int iFunctions)
{
    QList<CatalogueFBlock> lFBlocks;
    for (int f = 0; f < iFBlocks; ++f) {
        CatalogueFBlock fblock{uint(0x20 + f), QStringLiteral("Block%1").arg(f), {}};
        for (int i = 0; i < iFunctions; ++i) {
            CatalogueFunction function;
            function.uId = uint(0x100 + i);
            function.strName = QStringLiteral("Function%1").arg(i);
            function.lParameters = {{QStringLiteral("Level"), QStringLiteral("TUWord")},
                                    {QStringLiteral("On"), QStringLiteral("TBool")},
                                    {QStringLiteral("Data"), QStringLiteral("TStream")}};
            function.lOpTypes = {{QStringLiteral("Set"), {QStringLiteral("Level")}},
                                 {QStringLiteral("Status"),
                                  {QStringLiteral("Level"), QStringLiteral("On"), QStringLiteral("Data")}}};
            fblock.lFunctions.append(function);
        }
        lFBlocks.append(fblock);
    }
    return lFBlocks;
}

} // namespace Catalogues
