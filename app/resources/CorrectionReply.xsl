<?xml version="1.0" encoding="UTF-8"?>
<!-- The corrections (a tvo:Glossary holding tvo:Corrections) as one HTML
     element: a link per suggestion. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:tvo="urn:schemas-talvero-com:tvo" exclude-result-prefixes="tvo">
  <xsl:output method="xml" omit-xml-declaration="yes"/>
  <xsl:template match="/">
    <ul class="corrections">
      <xsl:for-each select="//tvo:Corrections/tvo:Term">
        <li><a class="correction" href="#"><xsl:value-of select="normalize-space(@tvo:TermText | text())"/></a></li>
      </xsl:for-each>
    </ul>
  </xsl:template>
</xsl:stylesheet>
