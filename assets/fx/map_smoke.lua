-- The candle's smoke: grey wisps that rise from the wick (dLocus), curl as
-- they go, swell and breathe (fSin) and thin out.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(80)
SetTexture("images/spark.png")
SetBlendMode(kBlendNormal)

pPosition:Init(dLocus)
pVelocity:Init(fRange(Vec2(-2, -30), Vec2(2, -20)))
pScale:Init(fRange(0.6, 1.0))
pColor:Init(Color(0.35, 0.3, 0.3, 0.25))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(f2dRotation(pAge[1] / 600) * 6))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pScale:Anim(pScale + fTimeScale(0.4 + fSin(pAge[1] / 300) * 0.3))
pColor:Anim(fAlpha(Color(0.35, 0.3, 0.3, 1), fFade(pAge, 0.25, 2400, 0)))
Anim(fExpire(fLess(2400, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(9, seconds * 1000)) end
end
