<?xml version="1.0" encoding="UTF-8"?>
<!-- One glossary's result (a tvo:Glossary root) as one HTML element: the
     glossary's title, then each term with its meanings. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:tvo="urn:schemas-talvero-com:tvo" exclude-result-prefixes="tvo">
  <xsl:output method="xml" omit-xml-declaration="yes"/>
  <xsl:template match="/tvo:Glossary">
    <div class="glossary">
      <div class="title"><xsl:value-of select="normalize-space(tvo:GlossaryHeaders/tvo:Title)"/></div>
      <xsl:for-each select="tvo:Terms/tvo:Term">
        <div class="term">
          <span class="text"><xsl:value-of select="@tvo:TermText"/></span>
          <xsl:if test="@tvo:PhoneticTranscription">
            <span class="phonetic"> [<xsl:value-of select="@tvo:PhoneticTranscription"/>]</span>
          </xsl:if>
          <xsl:for-each select=".//tvo:Meaning">
            <div class="meaning"><xsl:value-of select="normalize-space(.)"/></div>
          </xsl:for-each>
        </div>
      </xsl:for-each>
    </div>
  </xsl:template>
</xsl:stylesheet>
